import { useEffect, useRef } from 'react';

/**
 * Shows the dialog element as a modal dialog while `open` is true and closes
 * it when `open` turns false. The element's own close event tells the owner
 * of every closing, Escape included.
 */
export function useModalDialog(open: boolean) {
  const ref = useRef<HTMLDialogElement>(null);
  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    if (open && !dialog.open) dialog.showModal();
    else if (!open && dialog.open) dialog.close();
  }, [open]);
  return ref;
}
