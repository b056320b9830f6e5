import { afterEach, expect, it, vi } from 'vitest';
import { Menu, MenuItem, PredefinedMenuItem, Submenu } from './menu';

afterEach(() => {
  vi.unstubAllGlobals();
});

// A bridge that hands out handles in call order and records what it was sent.
function recordingBridge() {
  const calls: [string, unknown][] = [];
  const callbacks: ((payload: unknown) => void)[] = [];
  let nextRid = 1;
  const bridge = {
    invoke: (cmd: string, args?: object) => {
      calls.push([cmd, args]);
      if (cmd !== 'menu|new') return Promise.resolve(null);
      const rid = nextRid++;
      return Promise.resolve([rid, `id${rid}`]);
    },
    channel: (callback: (payload: unknown) => void) => {
      callbacks.push(callback);
      return { __channel__: callbacks.length - 1 };
    },
    deliver: (id: number, payload: unknown) => callbacks[id]?.(payload),
  };
  vi.stubGlobal('window', { __QUORVELL_IPC__: bridge });
  return { calls, bridge };
}

it('makes entries before the menus that hold them and refers to them by handle', async () => {
  const { calls } = recordingBridge();
  const save = await MenuItem.new({ id: 'file-save', text: 'Save', accelerator: 'CmdOrCtrl+S' });
  const separator = await PredefinedMenuItem.new('Separator');
  const file = await Submenu.new('File', [save, separator]);
  const menu = await Menu.new([file]);
  await menu.setAsAppMenu();
  await menu.popup();
  await menu.close();

  expect(JSON.parse(JSON.stringify(calls))).toEqual([
    [
      'menu|new',
      {
        kind: 'MenuItem',
        options: { id: 'file-save', text: 'Save', accelerator: 'CmdOrCtrl+S' },
        handler: { __channel__: 0 },
      },
    ],
    ['menu|new', { kind: 'Predefined', options: { item: 'Separator' } }],
    [
      'menu|new',
      {
        kind: 'Submenu',
        options: {
          text: 'File',
          items: [
            [1, 'MenuItem'],
            [2, 'Predefined'],
          ],
        },
      },
    ],
    ['menu|new', { kind: 'Menu', options: { items: [[3, 'Submenu']] } }],
    ['menu|set_as_app_menu', { rid: 4 }],
    ['menu|popup', { rid: 4, kind: 'Menu', window: 'main', at: null }],
    ['resources|close', { rid: 4 }],
  ]);
});

it('runs the item action when the shell delivers to its channel, even after close', async () => {
  const { bridge } = recordingBridge();
  const action = vi.fn();
  const item = await MenuItem.new({ id: 'about', text: 'About Quorvell', enabled: false, action });
  await item.close();
  bridge.deliver(0, { id: 'about' });
  expect(action).toHaveBeenCalledOnce();
});
