// A dialog opened by the pointer shows no focus ring until a key is pressed.
// The web view rings the control a modal dialog focuses at its opening
// whatever opened it, unlike a focus the pointer gives; the focus itself
// stays where the dialog puts it.

// Nothing seen yet (the native menu, or the program itself, opened it)
// counts as the pointer: the page has had no key.
let lastInputWasPointer = true;

addEventListener('pointerdown', () => (lastInputWasPointer = true), true);
addEventListener('keydown', () => (lastInputWasPointer = false), true);

/** Marks a dialog that is opening as opened by the pointer, if it was, until a key or its closing. */
export function markPointerOpening(dialog: HTMLDialogElement): void {
  if (!lastInputWasPointer) return;
  dialog.dataset.openedBy = 'pointer';
  const unmark = () => {
    delete dialog.dataset.openedBy;
    dialog.removeEventListener('keydown', unmark, true);
    dialog.removeEventListener('close', unmark);
  };
  dialog.addEventListener('keydown', unmark, true);
  dialog.addEventListener('close', unmark);
}
