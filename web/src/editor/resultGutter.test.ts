// @vitest-environment happy-dom
import { EditorState } from '@codemirror/state';
import { EditorView, lineNumbers } from '@codemirror/view';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { EvaluatedLineDto, LineKindDto, NotebookEvaluationDto } from './notebookTypes';
import {
  ResultGutterMarker,
  ResultGutterSpacer,
  displayText,
  findLine,
  resultGutter,
  resultsField,
  setResultsEffect,
} from './resultGutter';
import { setGutterWidth } from './resultGutterWidth';

interface Entry {
  line: number;
  kind?: LineKindDto['type'];
  resultText?: string | null;
  message?: string | null;
}

function entry({ line, kind = 'expression', resultText = null, message = null }: Entry) {
  return {
    id: line - 1,
    lineNumber: line,
    source: '',
    kind: kind === 'assignment' ? { type: kind, name: 'x' } : { type: kind },
    resultText,
    message,
    availableVariables: [],
  } satisfies EvaluatedLineDto;
}

const reply = (...entries: Entry[]): NotebookEvaluationDto => ({ lines: entries.map(entry) });

const storageKey = 'quorvell.notebookResultGutterWidthPx';
const widthProperty = '--notebook-result-gutter-width';

describe('displayText', () => {
  it.each<[Entry, string]>([
    [{ line: 1, message: 'x', resultText: '3' }, 'x'],
    [{ line: 1, message: '', resultText: '3' }, '3'],
    [{ line: 1, message: null, resultText: '5 kg' }, '5 kg'],
    [{ line: 1, message: null, resultText: '' }, ''],
    [{ line: 1 }, ''],
  ])('%o shows %j', (e, expected) => {
    expect(displayText(entry(e))).toBe(expected);
  });
});

describe('findLine', () => {
  const r = reply({ line: 2, resultText: 'first' }, { line: 2, resultText: 'second' });

  it('gives the first entry with the line number, or null', () => {
    expect(findLine(r, 2)?.resultText).toBe('first');
    expect(findLine(r, 1)).toBeNull();
    expect(findLine(reply(), 1)).toBeNull();
  });
});

type GutterMarkerPair = [
  ResultGutterMarker | ResultGutterSpacer,
  ResultGutterMarker | ResultGutterSpacer,
];

describe('result markers', () => {
  it.each<[GutterMarkerPair, boolean]>([
    [[new ResultGutterMarker('3', false), new ResultGutterMarker('3', false)], true],
    [[new ResultGutterMarker('3', false), new ResultGutterMarker('4', false)], false],
    [[new ResultGutterMarker('3', false), new ResultGutterMarker('3', true)], false],
    [[new ResultGutterSpacer(), new ResultGutterSpacer()], true],
    [[new ResultGutterSpacer(), new ResultGutterMarker('0.000', false)], false],
  ])('%o equal: %s', ([a, b], expected) => {
    expect(a.eq(b)).toBe(expected);
    expect(b.eq(a)).toBe(expected);
  });
});

describe('resultsField', () => {
  const start = () => EditorState.create({ doc: 'a\nb', extensions: resultGutter });

  it('holds the first applied reply through edits until a failure', () => {
    const first = reply({ line: 1, resultText: '1' });
    const second = reply({ line: 1, resultText: '2' });
    let state = start();
    expect(state.field(resultsField)).toBeNull();
    state = state.update({
      effects: [setResultsEffect.of(first), setResultsEffect.of(second)],
    }).state;
    expect(state.field(resultsField)).toBe(first);
    state = state.update({ changes: { from: 0, insert: 'new\n' } }).state;
    expect(state.field(resultsField)).toBe(first);
    state = state.update({ effects: setResultsEffect.of(null) }).state;
    expect(state.field(resultsField)).toBeNull();
  });
});

describe('result column in the editor', () => {
  let host: HTMLElement;
  let view: EditorView;

  const mount = (doc: string, parentClass = 'cm-notebook-host') => {
    host = document.createElement('div');
    host.className = parentClass;
    document.body.appendChild(host);
    view = new EditorView({
      parent: host,
      state: EditorState.create({ doc, extensions: [lineNumbers(), resultGutter] }),
    });
  };
  const column = () => view.dom.querySelector<HTMLElement>('.cm-notebook-result-gutter')!;
  // The drawn cells of a gutter, top to bottom. Cells are only drawn for
  // lines that have one, so a cell's line follows from the heights and gaps
  // above it.
  const drawn = () => {
    let top = 0;
    return [...column().querySelectorAll<HTMLElement>('.cm-gutterElement')]
      .filter((row) => row.style.visibility !== 'hidden')
      .map((row) => {
        top += parseFloat(row.style.marginTop || '0');
        const height = parseFloat(row.style.height);
        const line = view.state.doc.lineAt(view.lineBlockAtHeight(top + height / 2).from).number;
        top += height;
        return { row, line };
      });
  };
  // The result cells as [line, text, title, error row?].
  const rows = () =>
    drawn().map(({ row, line }) => {
      const cell = row.querySelector<HTMLElement>('.cm-notebookResultGutterCell')!;
      return [
        line,
        cell.textContent,
        cell.getAttribute('title'),
        row.classList.contains('cm-notebookResultGutterRow--error'),
      ];
    });
  const apply = (r: NotebookEvaluationDto | null) =>
    view.dispatch({ effects: setResultsEffect.of(r) });
  const handle = () => column().querySelector<HTMLElement>('.cm-notebook-result-gutter-resize');

  beforeEach(() => localStorage.clear());
  afterEach(() => {
    view.destroy();
    host.remove();
    vi.restoreAllMocks();
  });

  it('stands between the line numbers and the text', () => {
    mount('1');
    const gutters = [...view.dom.querySelectorAll('.cm-gutter')];
    expect(gutters.map((g) => g.classList.contains('cm-notebook-result-gutter'))).toEqual([
      false,
      true,
    ]);
    expect(gutters[0]!.classList.contains('cm-lineNumbers')).toBe(true);
    expect(column().textContent).toContain('0.000');
  });

  it('draws one cell per line that has something to show', () => {
    mount('// note\n\nx = 2\ny +\nz\nsqrt(-1)');
    apply(
      reply(
        { line: 1, kind: 'comment' },
        { line: 2, kind: 'empty' },
        { line: 3, kind: 'assignment', resultText: '2' },
        { line: 4, kind: 'expression' },
        { line: 5, kind: 'error' },
        { line: 6, kind: 'error', message: 'sqrt', resultText: 'ignored' },
      ),
    );
    expect(rows()).toEqual([
      [3, '2', '2', false],
      [5, '\u00a0', null, true],
      [6, 'sqrt', 'sqrt', true],
    ]);
    apply(null);
    expect(rows()).toEqual([]);
  });

  it('keeps results by line number until the next reply', () => {
    mount('1 + 1\n2 * 3');
    apply(reply({ line: 1, resultText: '2' }, { line: 2, resultText: '6' }));
    view.dispatch({ changes: { from: 0, insert: 'x\n' } });
    // The results stand one line off: line 1 is now the inserted "x".
    expect(rows().map(([line, text]) => [line, text])).toEqual([
      [1, '2'],
      [2, '6'],
    ]);
    apply(reply({ line: 2, resultText: '2' }, { line: 3, resultText: '6' }));
    expect(rows().map(([line, text]) => [line, text])).toEqual([
      [2, '2'],
      [3, '6'],
    ]);
  });

  describe('double-click', () => {
    // This DOM has no layout, so the row under the pointer is given the
    // position the editor assigns to its line.
    const doubleClick = (lineNumber: number) => {
      const block = view.lineBlockAt(view.state.doc.line(lineNumber).from);
      const top = block.top + view.documentTop;
      const event = new MouseEvent('dblclick', {
        bubbles: true,
        cancelable: true,
        clientY: top + block.height / 2,
      });
      const row = drawn().find((r) => r.line === lineNumber)?.row;
      if (row) {
        vi.spyOn(row, 'getBoundingClientRect').mockReturnValue(
          DOMRect.fromRect({ y: top, height: block.height, width: 100 }),
        );
        row.querySelector('.cm-notebookResultGutterCell')!.dispatchEvent(event);
      } else {
        column().dispatchEvent(event);
      }
      return event;
    };
    const stubClipboard = (answer: (text: string) => Promise<void>) => {
      const writeText = vi.fn(answer);
      Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
      return writeText;
    };
    afterEach(() => {
      Reflect.deleteProperty(navigator, 'clipboard');
    });

    it('copies the whole text of the cell on that line', () => {
      const writeText = stubClipboard(() => Promise.resolve());
      mount('1 + 1\nfoo + 1\n3');
      const long = 'unknown_name_far_too_long_for_the_column';
      apply(
        reply(
          { line: 1, resultText: '2' },
          { line: 2, kind: 'error', message: long },
          { line: 3, resultText: '3' },
        ),
      );
      expect(doubleClick(2).defaultPrevented).toBe(true);
      expect(writeText).toHaveBeenCalledExactlyOnceWith(long);
    });

    it('ignores a refused clipboard write', async () => {
      stubClipboard(() => Promise.reject(new Error('not allowed')));
      mount('2');
      apply(reply({ line: 1, resultText: '2' }));
      expect(doubleClick(1).defaultPrevented).toBe(true);
      await new Promise((resolve) => setTimeout(resolve, 0));
    });

    it.each<[string, NotebookEvaluationDto | null]>([
      ['no reply', null],
      ['no entry for the line', reply({ line: 2, resultText: '2' })],
      ['an empty error cell', reply({ line: 1, kind: 'error' })],
    ])('leaves the event alone with %s', (_, r) => {
      const writeText = stubClipboard(() => Promise.resolve());
      mount('a\nb');
      apply(r);
      expect(doubleClick(1).defaultPrevented).toBe(false);
      expect(writeText).not.toHaveBeenCalled();
    });
  });

  describe('width', () => {
    const pointer = (type: string, init: PointerEventInit) => {
      handle()!.dispatchEvent(
        new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 1, ...init }),
      );
    };
    const hostWidth = () => host.style.getPropertyValue(widthProperty);

    it('applies the stored width to the host', () => {
      localStorage.setItem(storageKey, '200px');
      mount('1');
      expect(hostWidth()).toBe('200px');
    });

    it('leaves the style sheet default without a stored number', () => {
      localStorage.setItem(storageKey, 'abc');
      mount('1');
      expect(hostWidth()).toBe('');
    });

    it('puts a hidden handle on the column only inside a notebook host', () => {
      mount('1');
      expect(handle()?.getAttribute('aria-hidden')).toBe('true');
      view.dispatch({ changes: { from: 0, insert: '2\n' } });
      expect(column().querySelectorAll('.cm-notebook-result-gutter-resize')).toHaveLength(1);
      view.destroy();
      host.remove();
      localStorage.setItem(storageKey, '200');
      mount('1', 'elsewhere');
      expect(handle()).toBeNull();
      expect(hostWidth()).toBe('');
    });

    it('drags to a clamped width and stores it on release', () => {
      mount('1');
      const start = column().getBoundingClientRect().width;
      pointer('pointerdown', { button: 0, clientX: 100 });
      pointer('pointermove', { clientX: 100 + (300 - start) });
      expect(hostWidth()).toBe('300px');
      pointer('pointermove', { clientX: 5000 });
      expect(hostWidth()).toBe('480px');
      pointer('pointermove', { clientX: -5000 });
      expect(hostWidth()).toBe('125px');
      pointer('pointermove', { clientX: 100 + (250.5 - start) });
      pointer('pointerup', { clientX: 100 + (250.5 - start) });
      expect(hostWidth()).toBe('251px');
      expect(localStorage.getItem(storageKey)).toBe('251');
      // Released: further moves change nothing.
      pointer('pointermove', { clientX: 100 });
      expect(hostWidth()).toBe('251px');
    });

    it('ignores other buttons and stops listening once the editor is gone', () => {
      mount('1');
      pointer('pointerdown', { button: 2, clientX: 100 });
      pointer('pointermove', { clientX: 400 });
      expect(hostWidth()).toBe('');
      const gone = handle()!;
      view.destroy();
      gone.dispatchEvent(new PointerEvent('pointerdown', { button: 0, clientX: 100 }));
      gone.dispatchEvent(new PointerEvent('pointermove', { clientX: 400 }));
      expect(hostWidth()).toBe('');
    });

    it('ignores a storage that refuses the width', () => {
      vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
        throw new DOMException('full', 'QuotaExceededError');
      });
      mount('1');
      setGutterWidth(host, 200);
      pointer('pointerdown', { button: 0, clientX: 100 });
      expect(() => pointer('pointerup', { clientX: 100 })).not.toThrow();
      expect(hostWidth()).toBe('200px');
    });
  });
});
