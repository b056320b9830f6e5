// The result column: a gutter between the line numbers and the text with one
// cell per evaluated line, a handle to drag its width, and double-click to
// copy a cell. The reply in force enters through `setResultsEffect` and is
// matched to the drawn lines by line number only, so after an edit the cells
// stay where they were until the next reply arrives.

import { StateEffect, StateField, type Extension } from '@codemirror/state';
import {
  EditorView,
  GutterMarker,
  ViewPlugin,
  gutter,
  type PluginValue,
  type ViewUpdate,
} from '@codemirror/view';
import type { EvaluatedLineDto, NotebookEvaluationDto } from './notebookTypes';

export const minResultGutterWidthPx = 125;
export const maxResultGutterWidthPx = 480;

const widthStorageKey = 'quorvell.notebookResultGutterWidthPx';
const widthProperty = '--notebook-result-gutter-width';
const hostClass = 'cm-notebook-host';
const gutterClass = 'cm-notebook-result-gutter';
const handleClass = 'cm-notebook-result-gutter-resize';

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

/** Rounds (a half up) and keeps the width within the column's limits. */
export function clampGutterWidth(width: number): number {
  return Math.min(maxResultGutterWidthPx, Math.max(minResultGutterWidthPx, Math.round(width)));
}

// The leading decimal integer, as in "200px" or " 130"; null without one.
function leadingInteger(text: string): number | null {
  const value = Number.parseInt(text, 10);
  return Number.isNaN(value) ? null : value;
}

/**
 * The stored column width, clamped, or null when none is stored, the text
 * holds no number, or the storage cannot be read.
 */
export function loadGutterWidth(storage?: Pick<Storage, 'getItem'>): number | null {
  try {
    const raw = (storage ?? window.localStorage).getItem(widthStorageKey);
    if (raw === null) return null;
    const value = leadingInteger(raw);
    return value === null ? null : clampGutterWidth(value);
  } catch {
    return null;
  }
}

function storeGutterWidth(width: number): void {
  try {
    window.localStorage.setItem(widthStorageKey, String(width));
  } catch {
    // Storage switched off or full: the width simply is not remembered.
  }
}

/** Sets the column width on the host, where the style sheet picks it up. */
export function setGutterWidth(host: HTMLElement, width: number): void {
  host.style.setProperty(widthProperty, `${clampGutterWidth(width)}px`);
}

class ResultGutterResize implements PluginValue {
  /** Aborted when the editor goes, which removes the handle's listener. */
  readonly resizeAbort = new AbortController();
  private dragAbort: AbortController | null = null;

  constructor(view: EditorView) {
    this.applyStoredWidth(view);
    this.attachResizeHandle(view);
  }

  update(update: ViewUpdate): void {
    // The gutters may be redrawn from scratch; put the handle back if so.
    if (update.geometryChanged || update.docChanged) this.attachResizeHandle(update.view);
  }

  destroy(): void {
    this.resizeAbort.abort();
    this.dragAbort?.abort();
  }

  notebookHost(view: EditorView): HTMLElement | null {
    const parent = view.dom.parentElement;
    return parent?.classList.contains(hostClass) ? parent : null;
  }

  applyStoredWidth(view: EditorView): void {
    const host = this.notebookHost(view);
    const width = loadGutterWidth();
    if (host && width !== null) setGutterWidth(host, width);
  }

  attachResizeHandle(view: EditorView): void {
    const column = view.dom.querySelector<HTMLElement>(`.${gutterClass}`);
    if (!column || column.querySelector(`:scope > .${handleClass}`)) return;
    const host = this.notebookHost(view);
    if (!host) return;
    const handle = document.createElement('div');
    handle.className = handleClass;
    handle.setAttribute('aria-hidden', 'true');
    column.appendChild(handle);
    handle.addEventListener(
      'pointerdown',
      (event) => this.startDrag(view, host, column, handle, event),
      { signal: this.resizeAbort.signal },
    );
  }

  private startDrag(
    view: EditorView,
    host: HTMLElement,
    column: HTMLElement,
    handle: HTMLElement,
    down: PointerEvent,
  ): void {
    if (down.button !== 0) return;
    down.preventDefault();
    const startX = down.clientX;
    const startWidth = column.getBoundingClientRect().width;
    try {
      handle.setPointerCapture(down.pointerId);
    } catch {
      // Without capture the drag still works while the pointer stays on the handle.
    }
    this.dragAbort?.abort();
    const drag = new AbortController();
    this.dragAbort = drag;
    const { signal } = drag;

    const move = (event: PointerEvent) => {
      setGutterWidth(host, clampGutterWidth(startWidth + event.clientX - startX));
      view.requestMeasure();
    };
    const end = (event: PointerEvent) => {
      try {
        handle.releasePointerCapture(event.pointerId);
      } catch {
        // Capture was never taken or is already gone.
      }
      drag.abort();
      if (this.dragAbort === drag) this.dragAbort = null;
      // Read back what is in force, so a click without a move stores it too.
      const value = leadingInteger(getComputedStyle(host).getPropertyValue(widthProperty).trim());
      if (value !== null) storeGutterWidth(clampGutterWidth(value));
      view.requestMeasure();
    };
    handle.addEventListener('pointermove', move, { signal });
    handle.addEventListener('pointerup', end, { signal });
    handle.addEventListener('pointercancel', end, { signal });
  }
}

/** Sets the stored width on the host and keeps the drag handle on the column. */
export const resultGutterResizePlugin = ViewPlugin.fromClass(ResultGutterResize);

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
    class: gutterClass,
    lineMarker: (view, line) => resultMarker(view, line.from),
    lineMarkerChange: (update) =>
      update.startState.field(resultsField) !== update.state.field(resultsField),
    initialSpacer: () => new ResultGutterSpacer(),
    domEventHandlers: {
      dblclick(view, line, event) {
        // A double-click on the width handle is not aimed at any cell.
        if (event.target instanceof Element && event.target.closest(`.${handleClass}`)) {
          return false;
        }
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
