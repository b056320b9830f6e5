// The caret blinks by a timer that hides and shows the caret marks
// themselves, instead of the editor's endless CSS animation of the whole
// cursor layer: that animation makes the web view render a frame every
// vsync while the editor has the focus, and each of its steps repaints all
// the text under the layer. The rhythm is the same: shown for half the
// period, hidden for the other half, and shown at once when the selection
// moves or the text changes.

import { EditorView, ViewPlugin, type ViewUpdate } from '@codemirror/view';

export const caretBlinkPeriodMs = 1200;
export const caretHiddenClass = 'cm-caretHidden';

const blinkTheme = EditorView.theme({
  // Beats the layer's own inline animation name as well.
  '&.cm-focused > .cm-scroller > .cm-cursorLayer': { animation: 'none !important' },
  [`.cm-cursorLayer.${caretHiddenClass} .cm-cursor`]: { visibility: 'hidden' },
});

const blinkTimer = ViewPlugin.fromClass(
  class {
    private timer: ReturnType<typeof setInterval> | undefined;

    constructor(private readonly view: EditorView) {
      this.restart();
    }

    update(update: ViewUpdate) {
      if (update.selectionSet || update.docChanged || update.focusChanged) this.restart();
    }

    destroy() {
      clearInterval(this.timer);
    }

    private layer(): Element | null {
      return this.view.scrollDOM.querySelector(':scope > .cm-cursorLayer');
    }

    private restart() {
      clearInterval(this.timer);
      this.timer = undefined;
      this.layer()?.classList.remove(caretHiddenClass);
      if (!this.view.hasFocus) return;
      this.timer = setInterval(() => {
        this.layer()?.classList.toggle(caretHiddenClass);
      }, caretBlinkPeriodMs / 2);
    }
  },
);

/** Goes with drawSelection(), whose cursor layer it blinks. */
export const caretBlink = [blinkTheme, blinkTimer];
