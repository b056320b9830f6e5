// The page's own keys, looked at before the editor and the dialogs see them.

export type GlobalKeyAction =
  'newTab' | 'closeTab' | 'reopenClosedTab' | 'openHelp' | 'openFile' | 'saveAsFile' | 'saveFile';

type KeyFacts = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey'>;

interface GlobalKey {
  action: GlobalKeyAction;
  matches: (event: KeyFacts) => boolean;
  /** Only where the shell's files exist. */
  desktopOnly?: boolean;
}

// In order; the first that matches acts. New tab and close compare the exact
// key value, so they do nothing with Caps Lock on; the others take either case.
const globalKeys: readonly GlobalKey[] = [
  { action: 'newTab', matches: (event) => event.key === 't' && !event.shiftKey },
  { action: 'closeTab', matches: (event) => event.key === 'w' },
  {
    action: 'reopenClosedTab',
    matches: (event) => event.key.toLowerCase() === 't' && event.shiftKey,
  },
  { action: 'openHelp', matches: (event) => event.key.toLowerCase() === 'h' && event.shiftKey },
  {
    action: 'openFile',
    matches: (event) => event.key.toLowerCase() === 'o' && !event.shiftKey,
    desktopOnly: true,
  },
  {
    action: 'saveAsFile',
    matches: (event) => event.key.toLowerCase() === 's' && event.shiftKey,
    desktopOnly: true,
  },
  {
    action: 'saveFile',
    matches: (event) => event.key.toLowerCase() === 's' && !event.shiftKey,
    desktopOnly: true,
  },
];

/**
 * The action of a key press with Ctrl or Cmd held, or null; Alt is not
 * looked at. Outside the desktop shell the file keys stay the browser's.
 */
export function globalKeyAction(event: KeyFacts, desktopHost: boolean): GlobalKeyAction | null {
  if (!event.ctrlKey && !event.metaKey) return null;
  return (
    globalKeys.find((key) => (desktopHost || !key.desktopOnly) && key.matches(event))?.action ??
    null
  );
}
