// @vitest-environment happy-dom
import { EditorState } from '@codemirror/state';
import { drawSelection, EditorView } from '@codemirror/view';
import { afterEach, expect, it, vi } from 'vitest';
import { caretBlink, caretBlinkPeriodMs, caretHiddenClass } from './caretBlink';

let view: EditorView | undefined;

afterEach(() => {
  view?.destroy();
  view = undefined;
  vi.useRealTimers();
});

function hidden(): boolean {
  return view!.scrollDOM.querySelector('.cm-cursorLayer')!.classList.contains(caretHiddenClass);
}

// The test DOM's focus moves its selection synchronously, which the editor
// does not allow inside an update: the focus is the view's answer instead.
it('blinks only while focused, in half periods, shown again when the selection moves', () => {
  vi.useFakeTimers();
  let focused = false;
  view = new EditorView({
    state: EditorState.create({ doc: 'price = 20', extensions: [drawSelection(), caretBlink] }),
    parent: document.body,
  });
  Object.defineProperty(view, 'hasFocus', { get: () => focused });
  vi.advanceTimersByTime(caretBlinkPeriodMs * 2);
  expect(hidden()).toBe(false);

  focused = true;
  view.dispatch({ selection: { anchor: 3 } });
  const seen: boolean[] = [];
  for (let i = 0; i < 4; i++) {
    vi.advanceTimersByTime(caretBlinkPeriodMs / 2);
    seen.push(hidden());
  }
  expect(seen).toEqual([true, false, true, false]);

  vi.advanceTimersByTime(caretBlinkPeriodMs / 2);
  expect(hidden()).toBe(true);
  view.dispatch({ selection: { anchor: 5 } });
  expect(hidden()).toBe(false);
  vi.advanceTimersByTime(caretBlinkPeriodMs / 2 - 1);
  expect(hidden()).toBe(false);

  focused = false;
  view.dispatch({ selection: { anchor: 1 } });
  vi.advanceTimersByTime(caretBlinkPeriodMs * 2);
  expect(hidden()).toBe(false);
});
