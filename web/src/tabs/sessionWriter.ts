// Writes the session and deals with a write that fails (storage full or
// switched off). A session too large for the storage is written without its
// oldest closed tabs: the open tabs are the user's work, the closed ones a
// convenience. Only when the open tabs alone cannot be written does the page
// give up on the write, going on working; the user hears of it once, until a
// later write succeeds again. The write after a change waits for the change
// to be painted.

import { isDesktopHost } from '../host/ipc';
import { loadDialog } from '../host/services';
import type { KeyValueStorage } from '../storage/storedValues';
import { type AppSession, saveSession } from './session';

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

/**
 * Stores the session with as many of its newest closed tabs as the storage
 * takes, which is what dropping the oldest one by one until it fits gives.
 * The count is found by halving, so that many closed tabs cost a few writes
 * rather than one each; a refused write leaves the stored value as it was,
 * so the last write that succeeded is the one kept. Gives the number of
 * closed tabs stored; throws what the storage throws when the open tabs
 * alone do not fit.
 */
function saveFitting(session: AppSession, storage: KeyValueStorage | undefined): number {
  const all = session.closedTabs.length;
  const save = (count: number) =>
    saveSession({ ...session, closedTabs: session.closedTabs.slice(0, count) }, storage);
  try {
    save(all);
    return all;
  } catch (error) {
    if (all === 0) throw error;
  }
  save(0);
  // Stored with `fits` closed tabs; refused with `refused`.
  let fits = 0;
  let refused = all;
  while (refused - fits > 1) {
    const count = Math.floor((fits + refused) / 2);
    try {
      save(count);
      fits = count;
    } catch {
      refused = count;
    }
  }
  return fits;
}

/**
 * The session writer: gives the number of closed tabs it stored, or null when
 * the session was not stored at all.
 */
export function createSessionWriter(
  report: (message: string) => void = reportSessionNotSaved,
  storage?: KeyValueStorage,
): (session: AppSession) => number | null {
  let told = false;
  return (session) => {
    try {
      const stored = saveFitting(session, storage);
      told = false;
      return stored;
    } catch (error) {
      if (!told) {
        told = true;
        report(sessionNotSavedMessage(error));
      }
      return null;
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
