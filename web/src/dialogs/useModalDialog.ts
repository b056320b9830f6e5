import { useEffect, useRef } from 'react';
import { returnFocusToEditor } from './focusReturn';
import { markPointerOpening } from './pointerOpening';

/** Every opening starts at the top: a body scrolled at the last one is scrolled back. */
function showFromTop(dialog: HTMLDialogElement): void {
  for (const element of [dialog, ...dialog.querySelectorAll('*')]) {
    if (element.scrollTop > 0) element.scrollTop = 0;
  }
}

/**
 * Shows the dialog element as a modal dialog while `open` is true and closes
 * it when `open` turns false. The element's own close event tells the owner
 * of every closing, Escape included; the focus then goes back to the editor.
 */
export function useModalDialog(open: boolean) {
  const ref = useRef<HTMLDialogElement>(null);
  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    if (open && !dialog.open) {
      const before = document.activeElement;
      dialog.addEventListener('close', () => returnFocusToEditor(before, dialog), { once: true });
      markPointerOpening(dialog);
      dialog.showModal();
      showFromTop(dialog);
    } else if (!open && dialog.open) dialog.close();
  }, [open]);
  return ref;
}
