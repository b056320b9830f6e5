import { EditorSelection, EditorState } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import type { EvaluatedLineDto, LineKindDto, NotebookEvaluationDto } from './notebookTypes';
import { resultsField, setResultsEffect } from './resultGutter';
import {
  joinCopyLines,
  otherModeCopyText,
  plainCopyLines,
  plainCopyText,
  resultSuffix,
  smartCopyText,
  wholeLineSelection,
  type CopyLine,
} from './smartCopy';

// A notebook with one line of each kind, and the engine's reply to it.
const notebook = [
  ['x = 5kg', { type: 'assignment', name: 'x' }, '5kg', null],
  ['// note', { type: 'comment' }, null, null],
  ['', { type: 'empty' }, null, null],
  ['2 * 3 // six', { type: 'expression' }, '6', null],
  ['bad + 1', { type: 'error' }, null, 'bad'],
  ['oops(', { type: 'error' }, null, ''],
  ['x +', { type: 'expression' }, null, null],
] as const satisfies [string, LineKindDto, string | null, string | null][];
const text = notebook.map(([source]) => source).join('\n');
const reply: NotebookEvaluationDto = {
  lines: notebook.map(([source, kind, resultText, message], id) => ({
    id,
    lineNumber: id + 1,
    source,
    kind,
    resultText,
    message,
    availableVariables: [],
  })) satisfies EvaluatedLineDto[],
};

/** Ranges as [anchor, head] (a number for a cursor); the last one is the main one. */
function editor(
  doc: string,
  ranges: (number | [number, number])[],
  inForce: NotebookEvaluationDto | null = reply,
) {
  const selection = EditorSelection.create(
    ranges.map((r) =>
      typeof r === 'number' ? EditorSelection.cursor(r) : EditorSelection.range(...r),
    ),
    ranges.length - 1,
  );
  const state = EditorState.create({
    doc,
    selection,
    extensions: [EditorState.allowMultipleSelections.of(true), resultsField],
  });
  return state.update({ effects: setResultsEffect.of(inForce) }).state;
}

/** Offset of the start of 1-based line `n` in the notebook. */
const at = (n: number) => editor(text, [0]).doc.line(n).from;

describe('plain copy', () => {
  it.each<[string, (number | [number, number])[], string[]]>([
    [
      'the selected texts in document order, cursors left out',
      [[at(4) + 4, at(4) + 5], 3, [2, 0]],
      ['x ', '3'],
    ],
    [
      'the line of each cursor, once per line',
      [at(4) + 2, 1, 3, at(1)],
      ['x = 5kg', '2 * 3 // six'],
    ],
    ['an empty line for a cursor on it', [at(3)], ['']],
  ])('%s', (_, ranges, lines) => {
    const state = editor(text, ranges);
    expect(plainCopyLines(state)).toEqual(lines);
    expect(plainCopyText(state)).toBe(lines.join('\n'));
  });
});

describe('wholeLineSelection', () => {
  const doc = 'ab\ncd\n\nef';
  const line = (lineNumber: number, baseText: string, trailingLineBreak: boolean): CopyLine => ({
    lineNumber,
    baseText,
    trailingLineBreak,
  });
  it.each<[string, [number, number], CopyLine[] | null]>([
    ['an empty range', [3, 3], null],
    ['a start inside a line', [1, 5], null],
    ['an end inside a line', [0, 4], null],
    ['one line up to its end', [0, 2], [line(1, 'ab', false)]],
    ['one line with its break', [0, 3], [line(1, 'ab', true)]],
    ['two lines, the last up to its end', [0, 5], [line(1, 'ab', true), line(2, 'cd', false)]],
    ['two lines with the last break', [0, 6], [line(1, 'ab', true), line(2, 'cd', true)]],
    ['an empty line with its break', [6, 7], [line(3, '', true)]],
    ['the same lines selected backwards', [6, 3], [line(2, 'cd', true)]],
    [
      'the whole text',
      [0, 9],
      [line(1, 'ab', true), line(2, 'cd', true), line(3, '', true), line(4, 'ef', false)],
    ],
  ])('%s', (_, [anchor, head], lines) => {
    const state = editor(doc, [[anchor, head]]);
    expect(wholeLineSelection(state, state.selection.main)).toEqual(lines);
  });
});

describe('resultSuffix', () => {
  it.each([
    [1, 'an assignment', ' # →5kg'],
    [2, 'a comment', ''],
    [3, 'a blank line', ''],
    [4, 'a line with a comment', ' # →6'],
    [5, 'an error', ' # →bad'],
    [6, 'an error without a message', ' # →'],
    [7, 'the silent line being typed', ''],
    [8, 'a line the reply does not hold', ''],
  ])('line %i, %s: %j', (lineNumber, _, suffix) => {
    expect(resultSuffix(reply, lineNumber)).toBe(suffix);
  });
});

describe('joinCopyLines', () => {
  const lines: CopyLine[] = [
    { lineNumber: 1, baseText: 'x = 5kg', trailingLineBreak: true },
    { lineNumber: 4, baseText: '2 * 3 // six', trailingLineBreak: false },
  ];
  it.each([
    ['with a reply', reply, 'x = 5kg # →5kg\r\n2 * 3 // six # →6'],
    ['without a reply', null, 'x = 5kg\r\n2 * 3 // six'],
  ])('%s', (_, inForce, joined) => {
    expect(joinCopyLines(lines, inForce, '\r\n')).toBe(joined);
  });
});

describe('smartCopyText', () => {
  const allWithResults =
    'x = 5kg # →5kg\n// note\n\n2 * 3 // six # →6\nbad + 1 # →bad\noops( # →\nx +';
  it.each<
    [string, string, (number | [number, number])[], NotebookEvaluationDto | null, string | null]
  >([
    ['a cursor: its line and result, no break', text, [3], reply, 'x = 5kg # →5kg'],
    ['from line 1 to the start of line 3', text, [[0, at(3)]], reply, 'x = 5kg # →5kg\n// note\n'],
    ['a selection starting inside a line', text, [[1, at(3)]], reply, null],
    ['a selection ending inside a line', text, [[0, at(2) + 2]], reply, null],
    ['two cursors', text, [at(1), at(4)], reply, null],
    ['two cursors on one line', text, [0, 2], reply, null],
    ['the whole text', text, [[0, text.length]], reply, allWithResults],
    ['the whole text ending with a break', 'x = 5kg\n', [[0, 8]], reply, 'x = 5kg # →5kg\n'],
    ['no reply in force', text, [[0, at(3)]], null, 'x = 5kg\n// note\n'],
    ['an error line', text, [at(5)], reply, 'bad + 1 # →bad'],
  ])('%s', (_, doc, ranges, inForce, copied) => {
    expect(smartCopyText(editor(doc, ranges, inForce))).toBe(copied);
  });

  it('matches lines by number only, as the column does while a reply is pending', () => {
    const edited = editor('y = 1\n' + text, [[0, 14]]);
    expect(smartCopyText(edited)).toBe('y = 1 # →5kg\nx = 5kg\n');
  });
});

describe('the toggle copies in the other mode', () => {
  it.each<[string, (number | [number, number])[], boolean, string]>([
    ['smart by default: plain lines of two cursors', [at(1), at(4)], true, 'x = 5kg\n2 * 3 // six'],
    ['smart by default: the plain selection', [[0, at(2)]], true, 'x = 5kg\n'],
    ['plain by default: the smart copy', [[0, at(2)]], false, 'x = 5kg # →5kg\n'],
    ['plain by default, partial selection: plain', [[4, 7]], false, '5kg'],
  ])('%s', (_, ranges, smartCopyAsDefault, copied) => {
    expect(otherModeCopyText(editor(text, ranges), smartCopyAsDefault)).toBe(copied);
  });
});
