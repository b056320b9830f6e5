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

/** The question for an offered version, with its notes when it has any. */
export function updateQuestion(version: string, body: string | null): string {
  const notes = typeof body === 'string' && body !== '' ? `\n\n${body}` : '';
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
