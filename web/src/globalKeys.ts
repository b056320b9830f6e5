// The page's own keys, looked at before the editor and the dialogs see them.

import { useEffect, useLayoutEffect, useRef } from 'react';
import { isDesktopHost } from './host/ipc';
import type { PageCommand, PageCommands } from './pageCommands';

type KeyFacts = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey'>;

interface GlobalKey {
  command: PageCommand;
  matches: (event: KeyFacts) => boolean;
  /** Only where the shell's files exist. */
  desktopOnly?: boolean;
}

// In order; the first that matches acts. New tab and close compare the exact
// key value, so they do nothing with Caps Lock on; the others take either case.
const globalKeys: readonly GlobalKey[] = [
  { command: 'newTab', matches: (event) => event.key === 't' && !event.shiftKey },
  { command: 'closeTab', matches: (event) => event.key === 'w' },
  {
    command: 'reopenClosedTab',
    matches: (event) => event.key.toLowerCase() === 't' && event.shiftKey,
  },
  { command: 'openHelp', matches: (event) => event.key.toLowerCase() === 'h' && event.shiftKey },
  {
    command: 'openFile',
    matches: (event) => event.key.toLowerCase() === 'o' && !event.shiftKey,
    desktopOnly: true,
  },
  {
    command: 'saveAsFile',
    matches: (event) => event.key.toLowerCase() === 's' && event.shiftKey,
    desktopOnly: true,
  },
  {
    command: 'saveFile',
    matches: (event) => event.key.toLowerCase() === 's' && !event.shiftKey,
    desktopOnly: true,
  },
];

/**
 * The command of a key press with Ctrl or Cmd held, or null; Alt is not
 * looked at. Outside the desktop shell the file keys stay the browser's.
 */
export function globalKeyAction(event: KeyFacts, desktopHost: boolean): PageCommand | null {
  if (!event.ctrlKey && !event.metaKey) return null;
  return (
    globalKeys.find((key) => (desktopHost || !key.desktopOnly) && key.matches(event))?.command ??
    null
  );
}

/**
 * Runs the command of every page key with the handlers of the latest render.
 * In the capture phase, so the page's keys are seen before the editor and the
 * dialogs. On the desktop the menu bar's accelerators take Ctrl+O, Ctrl+S and
 * Ctrl+Shift+S before the web view gets them, so one press runs one
 * operation; these keys act while there is no menu bar.
 */
export function useGlobalKeys(commands: PageCommands): void {
  const latest = useRef(commands);
  useLayoutEffect(() => {
    latest.current = commands;
  });
  useEffect(() => {
    const desktopHost = isDesktopHost();
    const handleGlobalKeyDown = (event: KeyboardEvent) => {
      const command = globalKeyAction(event, desktopHost);
      if (!command) return;
      event.preventDefault();
      latest.current[command]();
    };
    window.addEventListener('keydown', handleGlobalKeyDown, true);
    return () => window.removeEventListener('keydown', handleGlobalKeyDown, true);
  }, []);
}
