// Writes the session and deals with a write that fails (storage full or
// switched off): the page goes on working, and the user hears of it once,
// until a later write succeeds again.

import { isDesktopHost } from '../host/ipc';
import { loadDialog } from '../host/services';
import { type AppSession, type KeyValueStorage, saveSession } from './session';

export const sessionNotSavedTitle = 'Session not saved';

export function sessionNotSavedMessage(error: unknown): string {
  const cause = error instanceof Error ? error.message : String(error);
  return (
    `The open notebooks could not be stored for the next start: ${cause}\n\n` +
    'Save the notebooks you want to keep as files.'
  );
}

/** The host's error box on the desktop, the console elsewhere. */
export function reportSessionNotSaved(message: string): void {
  if (!isDesktopHost()) {
    console.error(`${sessionNotSavedTitle}: ${message}`);
    return;
  }
  loadDialog()
    .then((dialog) => dialog.message(message, { title: sessionNotSavedTitle, kind: 'error' }))
    .catch((error: unknown) => console.error(`${sessionNotSavedTitle}: ${message}`, error));
}

export function createSessionWriter(
  report: (message: string) => void = reportSessionNotSaved,
  storage?: KeyValueStorage,
): (session: AppSession) => void {
  let told = false;
  return (session) => {
    try {
      saveSession(session, storage);
      told = false;
    } catch (error) {
      if (told) return;
      told = true;
      report(sessionNotSavedMessage(error));
    }
  };
}
