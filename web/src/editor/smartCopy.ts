// Copying notebook lines together with the results the column shows for
// them, written after each line as a comment ("x = 5kg # →5kg"). Plain copy
// is the editor's own; smart copy applies to one cursor or to one selection
// of whole lines.

import type { EditorState, Extension, SelectionRange } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import type { NotebookEvaluationDto } from './notebookTypes';
import { displayText, findLine, resultsField } from './resultGutter';

/** One whole line covered by a selection. */
export interface CopyLine {
  /** 1-based. */
  lineNumber: number;
  /** Without its line break. */
  baseText: string;
  /** The selection covers the line break that ends this line too. */
  trailingLineBreak: boolean;
}

/** What the editor itself copies: the selected texts, or the cursors' lines, each once. */
export function plainCopyLines(state: EditorState): string[] {
  const ranges = state.selection.ranges;
  if (ranges.some((range) => !range.empty)) {
    return ranges
      .filter((range) => !range.empty)
      .map((range) => state.sliceDoc(range.from, range.to));
  }
  const texts: string[] = [];
  let lastLine = 0;
  for (const range of ranges) {
    const line = state.doc.lineAt(range.head);
    if (line.number > lastLine) texts.push(line.text);
    lastLine = line.number;
  }
  return texts;
}

export function plainCopyText(state: EditorState): string {
  return plainCopyLines(state).join(state.lineBreak);
}

/**
 * The lines of a selection that starts at a line start and ends at a line
 * end or just after a line break; null for any other range.
 */
export function wholeLineSelection(state: EditorState, range: SelectionRange): CopyLine[] | null {
  if (range.empty) return null;
  let line = state.doc.lineAt(range.from);
  if (range.from !== line.from) return null;
  const lines: CopyLine[] = [];
  for (;;) {
    if (range.to < line.to) return null;
    const endsHere = range.to === line.to;
    lines.push({ lineNumber: line.number, baseText: line.text, trailingLineBreak: !endsHere });
    if (endsHere || range.to === line.to + 1) return lines;
    line = state.doc.line(line.number + 1);
  }
}

/** " # →" and what the column shows for the line; "" for a line that shows nothing and is no error. */
export function resultSuffix(reply: NotebookEvaluationDto, lineNumber: number): string {
  const line = findLine(reply, lineNumber);
  if (!line) return '';
  const shown = displayText(line);
  if (shown === '' && line.kind.type !== 'error') return '';
  return ` # →${shown}`;
}

export function joinCopyLines(
  lines: readonly CopyLine[],
  reply: NotebookEvaluationDto | null,
  lineBreak: string,
): string {
  let text = '';
  for (const line of lines) {
    text += line.baseText;
    if (reply) text += resultSuffix(reply, line.lineNumber);
    if (line.trailingLineBreak) text += lineBreak;
  }
  return text;
}

/**
 * The smart copy of the selection with the reply in force (lines without
 * suffixes when there is none), or null when it does not apply: several
 * ranges, or a selection that does not cover whole lines.
 */
export function smartCopyText(state: EditorState): string | null {
  if (state.selection.ranges.length > 1) return null;
  const main = state.selection.main;
  const reply = state.field(resultsField, false) ?? null;
  if (main.empty) {
    const line = state.doc.lineAt(main.head);
    const only = { lineNumber: line.number, baseText: line.text, trailingLineBreak: false };
    return joinCopyLines([only], reply, state.lineBreak);
  }
  const lines = wholeLineSelection(state, main);
  return lines && joinCopyLines(lines, reply, state.lineBreak);
}

/** What the menu's toggle copies: the mode that is not the default. */
export function otherModeCopyText(state: EditorState, smartCopyAsDefault: boolean): string {
  if (smartCopyAsDefault) return plainCopyText(state);
  return smartCopyText(state) ?? plainCopyText(state);
}

export function copyToggleLabel(smartCopyAsDefault: boolean): string {
  return smartCopyAsDefault ? 'Copy without result' : 'Copy with result';
}

/**
 * Every copy and cut of the editor (keys, menus, editing commands) puts the
 * smart copy on the clipboard while `smartCopyAsDefault()` holds and smart
 * copy applies. A drag carries the plain text: the editor runs the same
 * filter when a drag starts, and a line moved by dragging must not gain its
 * result as a comment.
 */
export function smartCopyClipboardFilter(smartCopyAsDefault: () => boolean): Extension {
  let dragStarting = false;
  return [
    EditorView.domEventObservers({
      dragstart() {
        dragStarting = true;
        queueMicrotask(() => (dragStarting = false));
      },
    }),
    EditorView.clipboardOutputFilter.of((text, state) => {
      if (dragStarting || !smartCopyAsDefault()) return text;
      return smartCopyText(state) ?? text;
    }),
  ];
}
