// The update flow: asks the shell whether a newer release exists, asks the
// user, has the shell download, verify and install it, and relaunches.

import { isDesktopHost } from '../host/ipc';
import { relaunch } from '../host/process';
import { loadDialog } from '../host/services';
import { check } from '../host/updater';

export interface CheckForUpdatesOptions {
  /** Runs just before the download starts, so that nothing unsaved is lost. */
  beforeInstall?: () => void;
  /** Says nothing when the program is up to date (the start-up check). */
  silentIfLatest?: boolean;
}

export const updateFailedTitle = 'Update failed';

/** How much of the release notes the question shows: the server decides their length. */
export const maxNotesCharacters = 1000;
export const maxNotesLines = 20;

/** The notes as the question shows them: longer ones are cut and end with "…". */
export function shownNotes(body: string): string {
  let end = 0;
  let characters = 0;
  let lines = 1;
  for (const character of body) {
    if (++characters > maxNotesCharacters || (character === '\n' && ++lines > maxNotesLines)) {
      return `${body.slice(0, end)}…`;
    }
    end += character.length;
  }
  return body;
}

/** The question for an offered version, with its notes when it has any. */
export function updateQuestion(version: string, body: string | null): string {
  const notes = typeof body === 'string' && body !== '' ? `\n\n${shownNotes(body)}` : '';
  return `Version ${version} is available.${notes}\n\nDownload and install now?`;
}

/** The shell's failures arrive as plain texts; anything else has no text to show. */
export function updateFailureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  return updateFailedTitle;
}

/** Every outcome is shown to the user; outside the desktop shell it does nothing. */
export async function checkForUpdates(options: CheckForUpdatesOptions = {}): Promise<void> {
  if (!isDesktopHost()) return;
  let dialog: Awaited<ReturnType<typeof loadDialog>>;
  try {
    dialog = await loadDialog();
  } catch (error) {
    console.error('update check:', error);
    return;
  }
  try {
    const update = await check();
    if (update === null) {
      if (!options.silentIfLatest) {
        await dialog.message('You are running the latest version of Quorvell.', {
          title: 'No update',
          kind: 'info',
        });
      }
      return;
    }
    const yes = await dialog.ask(updateQuestion(update.version, update.body), {
      title: 'Update available',
      kind: 'info',
    });
    if (!yes) return;
    options.beforeInstall?.();
    await update.downloadAndInstall();
    await relaunch();
  } catch (error) {
    try {
      await dialog.message(updateFailureText(error), { title: updateFailedTitle, kind: 'error' });
    } catch (boxFailure) {
      console.error('update failed:', error, boxFailure);
    }
  }
}
