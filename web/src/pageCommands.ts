// The operations that the page's keys, its menu bar and its tab-bar buttons
// run, by name. `AppShell` gives each name its handler once; the key table,
// the menu bar and the tab bar name the operation they run.

export type PageCommand =
  | 'newTab'
  | 'closeTab'
  | 'reopenClosedTab'
  | 'openSettings'
  | 'openHelp'
  | 'openAbout'
  | 'checkForUpdates'
  | 'openFile'
  | 'saveFile'
  | 'saveAsFile';

/** The handler of every command, as of one render. */
export type PageCommands = Readonly<Record<PageCommand, () => void>>;
