import { isDesktopHost } from '../host/ipc';
import { loadDialog } from '../host/services';

/** Asks whether a tab with unsaved changes may be closed; true to close. */
export async function confirmCloseUnsaved(title: string): Promise<boolean> {
  const message = `Close "${title}" with unsaved changes?`;
  if (!isDesktopHost()) return window.confirm(message);
  const dialog = await loadDialog();
  return dialog.ask(message, {
    title: 'Unsaved changes',
    kind: 'warning',
    okLabel: 'Close tab',
    cancelLabel: 'Cancel',
  });
}
