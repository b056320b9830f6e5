// The page's own keys, looked at before the editor and the dialogs see them.

export type GlobalKeyAction = 'newTab' | 'closeTab' | 'reopenClosedTab' | 'openHelp';

type KeyFacts = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey'>;

// In order; the first that matches acts. New tab and close compare the exact
// key value, so they do nothing with Caps Lock on; the others take either case.
const globalKeys: readonly { action: GlobalKeyAction; matches: (event: KeyFacts) => boolean }[] = [
  { action: 'newTab', matches: (event) => event.key === 't' && !event.shiftKey },
  { action: 'closeTab', matches: (event) => event.key === 'w' },
  {
    action: 'reopenClosedTab',
    matches: (event) => event.key.toLowerCase() === 't' && event.shiftKey,
  },
  { action: 'openHelp', matches: (event) => event.key.toLowerCase() === 'h' && event.shiftKey },
];

/** The action of a key press with Ctrl or Cmd held, or null; Alt is not looked at. */
export function globalKeyAction(event: KeyFacts): GlobalKeyAction | null {
  if (!event.ctrlKey && !event.metaKey) return null;
  return globalKeys.find((key) => key.matches(event))?.action ?? null;
}
