// Writes the session and deals with a write that fails (storage full or
// switched off): the page goes on working, and the user hears of it once,
// until a later write succeeds again. The write after a change waits for the
// change to be painted.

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

export interface PaintedWrite {
  /** Writes once the frame being prepared is painted; calls until then share that write. */
  schedule: () => void;
  /** Writes now what is waiting, if anything. */
  flush: () => void;
}

/**
 * Keeps a keystroke's frame from waiting for the whole session to be
 * encoded and stored: the write runs in a task after the next frame, and it
 * reads the latest state then, so nothing is lost by sharing it. A hidden
 * page may paint no frame at all: it writes at once.
 */
export function afterPaint(write: () => void): PaintedWrite {
  let waiting = false;
  const flush = () => {
    if (!waiting) return;
    waiting = false;
    write();
  };
  return {
    schedule: () => {
      if (document.visibilityState === 'hidden') {
        waiting = true;
        flush();
        return;
      }
      if (waiting) return;
      waiting = true;
      requestAnimationFrame(() => setTimeout(flush, 0));
    },
    flush,
  };
}
