import { failureText, isDesktopHost } from '../host/ipc';
import { loadDialog } from '../host/services';

/**
 * Shows a failure in the shell's error box under `title`; outside the shell
 * it goes to the console. Never rejects: a box that cannot be shown is
 * reported to the console instead, so callers in a catch stay safe.
 */
export async function showErrorDialog(error: unknown, title: string): Promise<void> {
  if (!isDesktopHost()) {
    console.error(title, error);
    return;
  }
  try {
    const { message } = await loadDialog();
    await message(failureText(error), { title, kind: 'error' });
  } catch (boxFailure) {
    console.error(title, error, boxFailure);
  }
}
