// The keys the shortcut list shows. It describes the bindings of the editor
// and the page; it binds nothing itself.

export interface ShortcutHelpRow {
  /** The keys as shown on a Mac. */
  mac: string;
  /** The keys as shown elsewhere. */
  win: string;
  description: string;
}

export interface ShortcutHelpSection {
  title: string;
  rows: readonly ShortcutHelpRow[];
}

export const shortcutHelpSections: readonly ShortcutHelpSection[] = [
  {
    title: 'Tabs & app',
    rows: [
      { mac: '⌘T', win: 'Ctrl+T', description: 'New tab' },
      { mac: '⌘W', win: 'Ctrl+W', description: 'Close current tab' },
      { mac: '⌘⇧T', win: 'Ctrl+Shift+T', description: 'Reopen last closed tab' },
      { mac: '⌘O', win: 'Ctrl+O', description: 'Open .quor file (desktop app)' },
      { mac: '⌘S', win: 'Ctrl+S', description: 'Save notebook (desktop app)' },
      { mac: '⌘⇧S', win: 'Ctrl+Shift+S', description: 'Save notebook as… (desktop app)' },
      { mac: '⌘,', win: 'Ctrl+,', description: 'Settings (menu bar app)' },
      { mac: '⌘⇧H', win: 'Ctrl+Shift+H', description: 'This shortcuts list' },
    ],
  },
  {
    title: 'Find & replace',
    rows: [
      { mac: '⌘F', win: 'Ctrl+F', description: 'Open find / replace panel' },
      { mac: '⌘G', win: 'Ctrl+G', description: 'Find next' },
      { mac: '⌘⇧G', win: 'Ctrl+Shift+G', description: 'Find previous' },
      { mac: 'F3', win: 'F3', description: 'Find next (Shift+F3: previous)' },
      {
        mac: '⎋',
        win: 'Esc',
        description: 'Close find/replace panel or Go to line dialog (while its fields are focused)',
      },
      { mac: '⌘⌥G', win: 'Ctrl+Alt+G', description: 'Go to line' },
      {
        mac: '⌘D',
        win: 'Ctrl+D',
        description: 'Add next occurrence of selection to multi-selection',
      },
      {
        mac: '⌘⇧L',
        win: 'Ctrl+Shift+L',
        description: 'Select all occurrences of current selection',
      },
    ],
  },
  {
    title: 'Editing',
    rows: [
      { mac: '⌘Z', win: 'Ctrl+Z', description: 'Undo' },
      { mac: '⌘⇧Z', win: 'Ctrl+Y', description: 'Redo (also Ctrl+Shift+Z on Linux)' },
      {
        mac: '⌘⌥↑ / ⌘⌥↓',
        win: 'Ctrl+Alt+↑ / ↓',
        description: 'Add cursor on line above / below',
      },
      { mac: 'Tab / ⇧Tab', win: 'Tab / Shift+Tab', description: 'Indent / outdent line' },
      { mac: '⌘/', win: 'Ctrl+/', description: 'Toggle // line comment' },
      { mac: '⌘⇧K', win: 'Ctrl+Shift+K', description: 'Delete line' },
      { mac: '⌘]', win: 'Ctrl+]', description: 'Indent more' },
      { mac: '⌘[', win: 'Ctrl+[', description: 'Indent less' },
      { mac: '⌃Space / ⌃⇧Space / ⌥.', win: 'Ctrl+Space', description: 'Open completions' },
    ],
  },
];
