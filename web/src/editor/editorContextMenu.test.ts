// @vitest-environment happy-dom
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { eventDeadline } from '../testSupport/deadlines';
import { installFakeShell, ShellFailure } from '../testSupport/fakeShell';
import { editorContextMenu, showEditorNativeMenu } from './editorContextMenu';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const options = (smartCopyAsDefault: boolean) => ({
  smartCopyAsDefault,
  getState: () => null,
  focusEditor: () => undefined,
});

describe('showEditorNativeMenu', () => {
  it.each([
    [false, 'Copy with result'],
    [true, 'Copy without result'],
  ])('with smart copy as default %s offers %j', async (smart, text) => {
    const shell = installFakeShell();
    await showEditorNativeMenu(options(smart));
    expect(shell.calls[0]!.args.options).toEqual({ id: 'editor-copy-smart-toggle', text });
  });

  it('releases the menu when the popup fails, and rejects', async () => {
    const shell = installFakeShell((cmd) =>
      cmd === 'menu|popup' ? new ShellFailure('no pointer') : undefined,
    );
    await expect(showEditorNativeMenu(options(false))).rejects.toBe('no pointer');
    expect(shell.calls.slice(-2)).toEqual([
      { cmd: 'menu|popup', args: { rid: 6, kind: 'Menu', window: 'main', at: null } },
      { cmd: 'resources|close', args: { rid: 6 } },
    ]);
  });

  it('returns at once outside the desktop shell', async () => {
    const invoke = vi.fn();
    vi.stubGlobal('window', { __QUORVELL_IPC__: { invoke } });
    await showEditorNativeMenu(options(true));
    expect(invoke).not.toHaveBeenCalled();
  });
});

describe('the context-menu handler', () => {
  function editorWith(nativeContextMenus: boolean) {
    const openPageMenu = vi.fn();
    const view = new EditorView({
      state: EditorState.create({
        doc: 'x = 1',
        extensions: editorContextMenu({
          nativeContextMenus: () => nativeContextMenus,
          smartCopyAsDefault: () => false,
          openPageMenu,
        }),
      }),
    });
    const event = new MouseEvent('contextmenu', {
      bubbles: true,
      cancelable: true,
      clientX: 40,
      clientY: 70,
    });
    view.contentDOM.dispatchEvent(event);
    view.destroy();
    return { openPageMenu, event };
  }

  it('opens the page-drawn menu at the pointer in place of the web view’s', () => {
    const { openPageMenu, event } = editorWith(false);
    expect(event.defaultPrevented).toBe(true);
    expect(openPageMenu).toHaveBeenCalledExactlyOnceWith(40, 70);
  });

  it('writes a failing native menu to the console and draws nothing', async () => {
    installFakeShell(() => new ShellFailure('menu service gone'));
    const console = vi.spyOn(globalThis.console, 'error').mockImplementation(() => undefined);
    const { openPageMenu, event } = editorWith(true);
    expect(event.defaultPrevented).toBe(true);
    expect(openPageMenu).not.toHaveBeenCalled();
    await vi.waitFor(
      () =>
        expect(console).toHaveBeenCalledExactlyOnceWith(
          'native editor context menu:',
          'menu service gone',
        ),
      eventDeadline,
    );
  });
});
