// Wavy underlines under the names the engine did not know. A reply (or none,
// after a failed evaluation) enters through `setErrorMarksEffect`; between
// replies the marks ride along with the edits so they stay on the text they
// were found in.

import { StateEffect, StateField, type Extension, type Range, type Text } from '@codemirror/state';
import { Decoration, EditorView, type DecorationSet } from '@codemirror/view';
import { identifierPattern, noNamePartAfter, noNamePartBefore } from './identifiers';
import type { NotebookEvaluationDto } from './notebookTypes';

const errorMark = Decoration.mark({ class: 'cm-notebookErrorMark' });

/** `text` with every regular-expression pattern character escaped. */
export function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/**
 * The underlines for `reply` over `doc`: every whole-word occurrence of the
 * message of each "error" line whose message is an identifier.
 */
export function buildErrorMarks(doc: Text, reply: NotebookEvaluationDto | null): DecorationSet {
  if (!reply) return Decoration.none;
  const marks: Range<Decoration>[] = [];
  for (const entry of reply.lines) {
    const name = entry.message;
    // Only a bare name can be pointed at: "Missing )", "end of input" or
    // "Invalid: …" are about the line as a whole.
    if (entry.kind.type !== 'error' || !name || !identifierPattern.test(name)) continue;
    const { lineNumber } = entry;
    // The text may have changed since the request; stale line numbers draw nothing.
    if (!Number.isInteger(lineNumber) || lineNumber < 1 || lineNumber > doc.lines) continue;
    const line = doc.line(lineNumber);
    const word = new RegExp(`${noNamePartBefore}${escapeRegExp(name)}${noNamePartAfter}`, 'g');
    for (const match of line.text.matchAll(word)) {
      const from = line.from + match.index;
      marks.push(errorMark.range(from, from + name.length));
    }
  }
  // Reply lines need not come in text order, so let the set sort them.
  return Decoration.set(marks, true);
}

/** Hands a reply, or none after a failure, to the underlines. */
export const setErrorMarksEffect = StateEffect.define<NotebookEvaluationDto | null>();

export const errorMarksField = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(marks, tr) {
    for (const effect of tr.effects) {
      if (effect.is(setErrorMarksEffect)) return buildErrorMarks(tr.state.doc, effect.value);
    }
    // Mark decorations are end-exclusive, so typing next to a name stays
    // outside its underline, and a deleted name loses its mark.
    return tr.docChanged ? marks.map(tr.changes) : marks;
  },
  provide: (field) => EditorView.decorations.from(field),
});

/** The editor extension of the unknown-name underlines. */
export const errorMarksExtension: Extension = errorMarksField;
