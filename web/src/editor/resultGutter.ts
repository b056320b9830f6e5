// The result column: a gutter between the line numbers and the text with one
// cell per evaluated line, the width handle of resultGutterWidth.ts, and
// double-click to copy a cell. The reply in force enters through
// `setResultsEffect` and is matched to the drawn lines by line number only,
// so after an edit the cells stay where they were until the next reply arrives.

import { StateEffect, StateField, type Extension } from '@codemirror/state';
import { EditorView, GutterMarker, gutter } from '@codemirror/view';
import type { EvaluatedLineDto, NotebookEvaluationDto } from './notebookTypes';
import { isOnResizeHandle, resultGutterClass, resultGutterResizePlugin } from './resultGutterWidth';

// Each reply is indexed by line number once, when it is applied, so that
// drawing a cell is a lookup rather than a scan of the reply.
const lineIndexes = new WeakMap<NotebookEvaluationDto, ReadonlyMap<number, EvaluatedLineDto>>();

function lineIndex(reply: NotebookEvaluationDto): ReadonlyMap<number, EvaluatedLineDto> {
  let index = lineIndexes.get(reply);
  if (!index) {
    const byNumber = new Map<number, EvaluatedLineDto>();
    for (const entry of reply.lines) {
      if (!byNumber.has(entry.lineNumber)) byNumber.set(entry.lineNumber, entry);
    }
    index = byNumber;
    lineIndexes.set(reply, index);
  }
  return index;
}

/** The first entry of `reply` for the 1-based `lineNumber`, or null. */
export function findLine(
  reply: NotebookEvaluationDto,
  lineNumber: number,
): EvaluatedLineDto | null {
  return lineIndex(reply).get(lineNumber) ?? null;
}

/** What a cell shows: the message, else the result, else nothing. */
export function displayText(line: EvaluatedLineDto): string {
  if (typeof line.message === 'string' && line.message !== '') return line.message;
  if (typeof line.resultText === 'string' && line.resultText !== '') return line.resultText;
  return '';
}

/** Hands a reply, or none after a failure, to the result column. */
export const setResultsEffect = StateEffect.define<NotebookEvaluationDto | null>();

/** The reply in force, or null before the first reply and after a failure. */
export const resultsField = StateField.define<NotebookEvaluationDto | null>({
  create: () => null,
  update(reply, tr) {
    for (const effect of tr.effects) {
      if (effect.is(setResultsEffect)) {
        if (effect.value) lineIndex(effect.value);
        return effect.value;
      }
    }
    return reply;
  },
});

export class ResultGutterMarker extends GutterMarker {
  constructor(
    readonly text: string,
    readonly error: boolean,
  ) {
    super();
    this.elementClass = error ? 'cm-notebookResultGutterRow--error' : '';
  }

  override eq(other: GutterMarker): boolean {
    return (
      other instanceof ResultGutterMarker && other.text === this.text && other.error === this.error
    );
  }

  override toDOM(): Node {
    const cell = document.createElement('span');
    cell.className = 'cm-notebookResultGutterCell';
    // A no-break space keeps an empty error cell as tall as the others.
    cell.textContent = this.text === '' ? '\u00a0' : this.text;
    // The column may cut the text short; the tooltip shows all of it.
    if (this.text !== '') cell.title = this.text;
    return cell;
  }
}

export class ResultGutterSpacer extends GutterMarker {
  override eq(other: GutterMarker): boolean {
    return other instanceof ResultGutterSpacer;
  }

  override toDOM(): Node {
    return document.createTextNode('0.000');
  }
}

function resultMarker(view: EditorView, lineStart: number): ResultGutterMarker | null {
  const reply = view.state.field(resultsField);
  if (!reply) return null;
  const entry = findLine(reply, view.state.doc.lineAt(lineStart).number);
  if (!entry) return null;
  const text = displayText(entry);
  const error = entry.kind.type === 'error';
  return text === '' && !error ? null : new ResultGutterMarker(text, error);
}

/** The editor extension of the result column. */
export const resultGutter: Extension = [
  resultsField,
  // The gutter precedes the plug-in so that its column exists when the
  // plug-in first looks for it, even without a line-number gutter before it.
  gutter({
    class: resultGutterClass,
    lineMarker: (view, line) => resultMarker(view, line.from),
    lineMarkerChange: (update) =>
      update.startState.field(resultsField) !== update.state.field(resultsField),
    initialSpacer: () => new ResultGutterSpacer(),
    domEventHandlers: {
      dblclick(view, line, event) {
        // A double-click on the width handle is not aimed at any cell.
        if (isOnResizeHandle(event.target)) return false;
        const reply = view.state.field(resultsField);
        const entry = reply && findLine(reply, view.state.doc.lineAt(line.from).number);
        const text = entry ? displayText(entry) : '';
        if (text === '') return false;
        try {
          navigator.clipboard.writeText(text).catch(() => {});
        } catch {
          // No clipboard in this web view: nothing to copy into.
        }
        // Returning true makes the gutter prevent the default action.
        return true;
      },
    },
  }),
  resultGutterResizePlugin,
];
