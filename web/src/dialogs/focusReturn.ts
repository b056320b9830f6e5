import { watchShellBoxes } from '../host/shellBoxes';

// Where the keyboard focus goes when a box of the page closes: back to the
// editor, so that typing goes on in the text, unless the user has put it
// somewhere else meanwhile.

let focusEditor: (() => void) | null = null;

/**
 * Makes `focus` the way to the editor, and returns the focus to it after each
 * of the shell's boxes; gives back what undoes that.
 */
export function setEditorFocus(focus: () => void): () => void {
  focusEditor = focus;
  watchShellBoxes(() => {
    const before = document.activeElement;
    return () => returnFocusToEditor(before);
  });
  return () => {
    if (focusEditor !== focus) return;
    focusEditor = null;
    watchShellBoxes(null);
  };
}

/**
 * Called once a box has closed, with the element that had the focus when it
 * opened and the box's own element (a box of the shell has none). The
 * browser gives a closed dialog's focus back to where it found it, so that
 * element, the body and the box itself are all "not moved". A dialog still
 * open keeps the focus, and so does any other element.
 */
export function returnFocusToEditor(before: Element | null, box: Element | null = null): void {
  const focus = focusEditor;
  if (!focus || document.querySelector('dialog[open]')) return;
  const active = document.activeElement;
  const unmoved =
    active === null ||
    active === document.body ||
    active === document.documentElement ||
    active === before ||
    box?.contains(active) === true;
  if (unmoved) focus();
}
