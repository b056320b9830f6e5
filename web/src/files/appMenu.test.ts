import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, ShellFailure, type ShellCall } from '../testSupport/fakeShell';
import { buildAppMenu, menuBaseName, type AppMenuFileHandlers, type MenuAction } from './appMenu';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('menuBaseName', () => {
  it.each([
    ['/home/ana/notes.quor', 'notes.quor'],
    ['C:\\Users\\ana\\plan.quor', 'plan.quor'],
    ['mixed\\dir/x.quor', 'x.quor'],
    ['plain.quor', 'plain.quor'],
    ['/home/ana/dir/', '/home/ana/dir/'],
    ['C:\\dir\\', 'C:\\dir\\'],
  ])('%j shows as %j', (path, name) => {
    expect(menuBaseName(path)).toBe(name);
  });
});

type Node = string | Record<string, unknown> | Node[];

/** The menu installed last, as a tree of the records the page made. */
function installedMenu(calls: ShellCall[]): Node {
  const made = new Map<number, Node>();
  let rid = 0;
  for (const { cmd, args } of calls) {
    if (cmd !== 'menu|new') continue;
    const options = args.options as Record<string, unknown>;
    const items = () => (options.items as [number, string][]).map(([item]) => made.get(item)!);
    const node: Node =
      args.kind === 'Predefined'
        ? (options.item as string)
        : args.kind === 'Submenu'
          ? { [options.text as string]: items() }
          : args.kind === 'Menu'
            ? items()
            : Object.fromEntries(Object.entries(options).filter(([, v]) => v !== undefined));
    made.set(++rid, node);
  }
  const installed = calls.filter((call) => call.cmd === 'menu|set_as_app_menu');
  expect(installed).toHaveLength(1);
  return made.get(installed[0]!.args.rid as number)!;
}

/** What each call made, in call order. */
const creationOrder = (calls: ShellCall[]) =>
  calls.map(({ cmd, args }) => {
    const options = (args.options ?? {}) as Record<string, string>;
    return cmd === 'menu|new' ? (options.id ?? options.item ?? options.text ?? args.kind) : cmd;
  });

function handlers(recent: string[]) {
  const chosen: string[] = [];
  const action = (name: string) => ({
    current: (() => chosen.push(`stale ${name}`)) as MenuAction,
  });
  const app = {
    about: action('about'),
    settings: action('settings'),
    help: action('help'),
    updates: action('updates'),
  };
  const files: AppMenuFileHandlers = {
    openFileRef: action('open'),
    openRecentByPathRef: { current: (path: string) => chosen.push(`stale recent ${path}`) },
    getRecentFilesRef: { current: () => recent },
    saveFileRef: action('save'),
    saveAsFileRef: action('save as'),
  };
  const build = () => buildAppMenu(app.about, app.settings, app.help, app.updates, files);
  /** Points every reference at a new handler, as a later render does. */
  function rerender() {
    for (const [name, ref] of Object.entries({
      ...app,
      open: files.openFileRef,
      save: files.saveFileRef,
      'save as': files.saveAsFileRef,
    })) {
      (ref as { current: MenuAction }).current = () => chosen.push(name);
    }
    (files.openRecentByPathRef as { current: (path: string) => unknown }).current = (path) =>
      chosen.push(`recent ${path}`);
  }
  return { build, rerender, chosen };
}

describe('buildAppMenu', () => {
  it('installs Quorvell, File and Edit with every item, id and key', async () => {
    const shell = installFakeShell();
    await handlers(['/home/ana/notes.quor', 'C:\\work\\plan.quor']).build();

    expect(installedMenu(shell.calls)).toEqual([
      {
        Quorvell: [
          { id: 'about', text: 'About Quorvell' },
          'Separator',
          { id: 'settings', text: 'Settings', accelerator: 'CmdOrCtrl+,' },
          {
            id: 'keyboard-shortcuts',
            text: 'Keyboard shortcuts',
            accelerator: 'CmdOrCtrl+Shift+H',
          },
          { id: 'check-updates', text: 'Check for Updates…' },
          'Separator',
          'Quit',
        ],
      },
      {
        File: [
          { id: 'file-open', text: 'Open…', accelerator: 'CmdOrCtrl+O' },
          {
            'Open Recent': [
              { id: 'file-open-recent-0', text: '1. notes.quor' },
              { id: 'file-open-recent-1', text: '2. plan.quor' },
            ],
          },
          'Separator',
          { id: 'file-save', text: 'Save', accelerator: 'CmdOrCtrl+S' },
          { id: 'file-save-as', text: 'Save As…', accelerator: 'CmdOrCtrl+Shift+S' },
        ],
      },
      { Edit: ['Undo', 'Redo', 'Separator', 'Cut', 'Copy', 'Paste', 'SelectAll'] },
    ]);
    // Entries before the menus that hold them; every separator its own record.
    expect(creationOrder(shell.calls)).toEqual([
      'file-open',
      'file-save',
      'file-save-as',
      'file-open-recent-0',
      'file-open-recent-1',
      'Open Recent',
      'Separator',
      'File',
      'about',
      'Separator',
      'settings',
      'keyboard-shortcuts',
      'check-updates',
      'Separator',
      'Quit',
      'Quorvell',
      'Undo',
      'Redo',
      'Separator',
      'Cut',
      'Copy',
      'Paste',
      'SelectAll',
      'Edit',
      'Menu',
      'menu|set_as_app_menu',
    ]);
  });

  it('shows a disabled Empty entry without recent files', async () => {
    const shell = installFakeShell();
    await handlers([]).build();
    const file = (installedMenu(shell.calls) as Node[])[1] as { File: Node[] };
    expect(file.File[1]).toEqual({
      'Open Recent': [{ id: 'file-open-recent-empty', text: 'Empty', enabled: false }],
    });
  });

  it('runs the handler each reference holds when the item is chosen', async () => {
    const shell = installFakeShell();
    const menu = handlers(['/home/ana/a.quor', '/home/ana/b.quor']);
    await menu.build();
    menu.rerender();
    for (const id of [
      'about',
      'settings',
      'keyboard-shortcuts',
      'check-updates',
      'file-open',
      'file-open-recent-1',
      'file-open-recent-0',
      'file-save',
      'file-save-as',
    ]) {
      shell.choose(id);
    }
    expect(menu.chosen).toEqual([
      'about',
      'settings',
      'help',
      'updates',
      'open',
      'recent /home/ana/b.quor',
      'recent /home/ana/a.quor',
      'save',
      'save as',
    ]);
  });

  it('rejects with the shell failure and installs nothing', async () => {
    const shell = installFakeShell((cmd, args) => {
      if (cmd === 'menu|new' && args.kind === 'Submenu')
        return new ShellFailure('menu service gone');
    });
    await expect(handlers([]).build()).rejects.toBe('menu service gone');
    expect(shell.calls.some((call) => call.cmd === 'menu|set_as_app_menu')).toBe(false);
  });

  it('does nothing outside the desktop shell', async () => {
    const invoke = vi.fn();
    vi.stubGlobal('window', { __QUORVELL_IPC__: { invoke } });
    await handlers(['/a.quor']).build();
    expect(invoke).not.toHaveBeenCalled();
  });
});
