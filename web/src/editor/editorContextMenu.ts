// The editor's context menu: the shell's popup menu on the desktop host, a
// menu drawn by the page elsewhere (EditorPageMenu). Both offer Cut, Copy,
// Paste and one toggle that copies in the mode that is not the default.

import type { EditorState, Extension } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { isDesktopHost } from '../host/ipc';
import { loadMenu } from '../host/services';
import { copyToggleLabel, otherModeCopyText } from './smartCopy';

export interface EditorMenuOptions {
  /** The setting when the menu was made: it picks the toggle's label and mode. */
  smartCopyAsDefault: boolean;
  /** The editor's state when an item runs, or null without an editor. */
  getState: () => EditorState | null;
  focusEditor: () => void;
}

/**
 * The toggle: copies in the other mode through the web view's clipboard (not
 * the editor's copy, so the smart-copy filter stays out of it) and gives the
 * focus back. A refused clipboard write is ignored. False without an editor.
 */
export function copyWithOtherMode(options: EditorMenuOptions): boolean {
  const state = options.getState();
  if (!state) return false;
  navigator.clipboard
    .writeText(otherModeCopyText(state, options.smartCopyAsDefault))
    .catch(() => undefined);
  options.focusEditor();
  return true;
}

export type EditCommand = 'cut' | 'copy' | 'paste';

/**
 * Runs the document's own editing command in the editor, so that a copy or
 * cut passes the clipboard filter like a key press. False without an editor.
 */
export function runEditCommand(view: EditorView | null, command: EditCommand): boolean {
  if (!view) return false;
  view.focus();
  document.execCommand(command);
  return true;
}

/** Pops the shell's menu up at the pointer and releases it once it has closed. */
export async function showEditorNativeMenu(options: EditorMenuOptions): Promise<void> {
  if (!isDesktopHost()) return;
  const { Menu, MenuItem, PredefinedMenuItem } = await loadMenu();
  const toggle = await MenuItem.new({
    id: 'editor-copy-smart-toggle',
    text: copyToggleLabel(options.smartCopyAsDefault),
    action: () => copyWithOtherMode(options),
  });
  const separator = await PredefinedMenuItem.new('Separator');
  const cut = await PredefinedMenuItem.new('Cut');
  const copy = await PredefinedMenuItem.new('Copy');
  const paste = await PredefinedMenuItem.new('Paste');
  const menu = await Menu.new([cut, copy, paste, separator, toggle]);
  try {
    await menu.popup();
  } finally {
    await menu.close();
  }
}

export interface EditorContextMenuHandlers {
  /** Read at each request: the shell's popup instead of the page-drawn menu. */
  nativeContextMenus: () => boolean;
  smartCopyAsDefault: () => boolean;
  /** Opens (or moves) the page-drawn menu at client coordinates. */
  openPageMenu: (x: number, y: number) => void;
}

/**
 * Replaces the web view's context menu on the editor's text. Secondary clicks
 * on the gutters and the result column are not the text's, and stay unhandled.
 */
export function editorContextMenu(handlers: EditorContextMenuHandlers): Extension {
  return EditorView.domEventHandlers({
    contextmenu(event, view) {
      event.preventDefault();
      if (handlers.nativeContextMenus()) {
        showEditorNativeMenu({
          smartCopyAsDefault: handlers.smartCopyAsDefault(),
          getState: () => view.state,
          focusEditor: () => view.focus(),
        }).catch((error: unknown) => console.error('native editor context menu:', error));
      } else {
        handlers.openPageMenu(event.clientX, event.clientY);
      }
      return true;
    },
  });
}
