// The application menu bar. Items call whatever handler their reference
// holds when they are chosen, so the menu is rebuilt only when the recent
// files change: after the first render and after every change of the list.

import { useEffect, useLayoutEffect, useRef } from 'react';
import { isDesktopHost } from '../host/ipc';
import { loadMenu } from '../host/services';
import type { PageCommand, PageCommands } from '../pageCommands';

/** A reference whose current value is read when an item is chosen (a React ref fits). */
export interface HandlerRef<T> {
  readonly current: T;
}

export type MenuAction = () => unknown;

export interface AppMenuFileHandlers {
  openFileRef: HandlerRef<MenuAction>;
  openRecentByPathRef: HandlerRef<(path: string) => unknown>;
  getRecentFilesRef: HandlerRef<() => readonly string[]>;
  saveFileRef: HandlerRef<MenuAction>;
  saveAsFileRef: HandlerRef<MenuAction>;
}

/** The file name an Open Recent entry shows; the whole path when it ends in a slash. */
export function menuBaseName(path: string): string {
  const slashed = path.replaceAll('\\', '/');
  const name = slashed.slice(slashed.lastIndexOf('/') + 1);
  return name === '' ? path : name;
}

const call = (ref: HandlerRef<MenuAction>) => () => void ref.current();

/**
 * Builds the menu bar (Quorvell, File, Edit) and installs it in place of the
 * one before; outside the desktop shell it does nothing. Every entry is made
 * before the menu that holds it. Rejects with the shell's error when a step
 * fails.
 */
export async function buildAppMenu(
  openAboutRef: HandlerRef<MenuAction>,
  openSettingsRef: HandlerRef<MenuAction>,
  openHelpRef: HandlerRef<MenuAction>,
  checkForUpdatesRef: HandlerRef<MenuAction>,
  files: AppMenuFileHandlers,
): Promise<void> {
  if (!isDesktopHost()) return;
  const { Menu, MenuItem, PredefinedMenuItem, Submenu } = await loadMenu();
  const separator = () => PredefinedMenuItem.new('Separator');

  const open = await MenuItem.new({
    id: 'file-open',
    text: 'Open…',
    accelerator: 'CmdOrCtrl+O',
    action: call(files.openFileRef),
  });
  const save = await MenuItem.new({
    id: 'file-save',
    text: 'Save',
    accelerator: 'CmdOrCtrl+S',
    action: call(files.saveFileRef),
  });
  const saveAs = await MenuItem.new({
    id: 'file-save-as',
    text: 'Save As…',
    accelerator: 'CmdOrCtrl+Shift+S',
    action: call(files.saveAsFileRef),
  });

  const recent = files.getRecentFilesRef.current();
  const recentEntries =
    recent.length === 0
      ? [await MenuItem.new({ id: 'file-open-recent-empty', text: 'Empty', enabled: false })]
      : await Promise.all(
          recent.map((path, index) =>
            MenuItem.new({
              id: `file-open-recent-${index}`,
              text: `${index + 1}. ${menuBaseName(path)}`,
              action: () => void files.openRecentByPathRef.current(path),
            }),
          ),
        );
  const openRecent = await Submenu.new('Open Recent', recentEntries);
  const fileSeparator = await separator();
  const file = await Submenu.new('File', [open, openRecent, fileSeparator, save, saveAs]);

  const appItems = [
    await MenuItem.new({ id: 'about', text: 'About Quorvell', action: call(openAboutRef) }),
    await separator(),
    await MenuItem.new({
      id: 'settings',
      text: 'Settings',
      accelerator: 'CmdOrCtrl+,',
      action: call(openSettingsRef),
    }),
    await MenuItem.new({
      id: 'keyboard-shortcuts',
      text: 'Keyboard shortcuts',
      accelerator: 'CmdOrCtrl+Shift+H',
      action: call(openHelpRef),
    }),
    await MenuItem.new({
      id: 'check-updates',
      text: 'Check for Updates…',
      action: call(checkForUpdatesRef),
    }),
    await separator(),
    await PredefinedMenuItem.new('Quit'),
  ];
  const app = await Submenu.new('Quorvell', appItems);

  const editItems = [
    await PredefinedMenuItem.new('Undo'),
    await PredefinedMenuItem.new('Redo'),
    await separator(),
    await PredefinedMenuItem.new('Cut'),
    await PredefinedMenuItem.new('Copy'),
    await PredefinedMenuItem.new('Paste'),
    await PredefinedMenuItem.new('SelectAll'),
  ];
  const edit = await Submenu.new('Edit', editItems);

  const menu = await Menu.new([app, file, edit]);
  await menu.setAsAppMenu();
}

/** A reference whose value is read afresh at every use. */
function reading<T>(read: () => T): HandlerRef<T> {
  return {
    get current() {
      return read();
    },
  };
}

/** Keeps the menu bar, its items calling the handlers of the latest render. */
export function useAppMenu(
  commands: PageCommands,
  openRecentByPath: (path: string) => unknown,
  recentFiles: readonly string[],
): void {
  const latest = useRef({ commands, openRecentByPath, recentFiles });
  useLayoutEffect(() => {
    latest.current = { commands, openRecentByPath, recentFiles };
  });

  // One build at a time: each starts when the one before has installed its
  // menu (or failed), so an older list can never be installed last.
  const lastBuild = useRef<Promise<void>>(Promise.resolve());
  useEffect(() => {
    const run = (command: PageCommand) => reading(() => latest.current.commands[command]);
    lastBuild.current = lastBuild.current.then(() =>
      buildAppMenu(run('openAbout'), run('openSettings'), run('openHelp'), run('checkForUpdates'), {
        openFileRef: run('openFile'),
        openRecentByPathRef: reading(() => latest.current.openRecentByPath),
        getRecentFilesRef: reading(() => () => latest.current.recentFiles),
        saveFileRef: run('saveFile'),
        saveAsFileRef: run('saveAsFile'),
      }).catch((error: unknown) => console.error('native app menu:', error)),
    );
  }, [recentFiles]);
}
