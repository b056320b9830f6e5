import { EditorState, Text, type TransactionSpec } from '@codemirror/state';
import type { DecorationSet } from '@codemirror/view';
import { describe, expect, it } from 'vitest';
import {
  buildErrorMarks,
  errorMarksExtension,
  errorMarksField,
  escapeRegExp,
  setErrorMarksEffect,
} from './errorMarks';
import type { EvaluatedLineDto, LineKindDto, NotebookEvaluationDto } from './notebookTypes';

interface Entry {
  line: number;
  kind?: LineKindDto['type'];
  message?: string | null;
}

function reply(...entries: Entry[]): NotebookEvaluationDto {
  return {
    lines: entries.map(({ line, kind = 'error', message = null }): EvaluatedLineDto => ({
      id: line - 1,
      lineNumber: line,
      source: '',
      kind: kind === 'assignment' ? { type: kind, name: 'x' } : { type: kind },
      resultText: null,
      message,
      availableVariables: [],
    })),
  };
}

const doc = (text: string) => Text.of(text.split('\n'));

// Each mark as [from, to, the text under it], in set order.
function marked(set: DecorationSet, text: Text): [number, number, string][] {
  const out: [number, number, string][] = [];
  set.between(0, text.length, (from, to, value) => {
    expect(value.spec).toMatchObject({ class: 'cm-notebookErrorMark' });
    out.push([from, to, text.sliceString(from, to)]);
  });
  return out;
}

describe('buildErrorMarks', () => {
  it.each<[string, string, NotebookEvaluationDto | null, [number, number, string][]]>([
    ['no reply', 'x + 1', null, []],
    ['an empty text', '', reply(), []],
    [
      'whole words only',
      'x + 2x + x_1 + x',
      reply({ line: 1, message: 'x' }),
      [
        [0, 1, 'x'],
        [15, 16, 'x'],
      ],
    ],
    [
      'inside the comment too',
      'foo * 2 // foo?',
      reply({ line: 1, message: 'foo' }),
      [
        [0, 3, 'foo'],
        [11, 14, 'foo'],
      ],
    ],
    ['an unexpected unit word', '5 kg', reply({ line: 1, message: 'kg' }), [[2, 4, 'kg']]],
    [
      'word boundaries are ASCII only',
      'éa + aé + 1a',
      reply({ line: 1, message: 'a' }),
      [
        [1, 2, 'a'],
        [5, 6, 'a'],
      ],
    ],
    [
      'several lines, sorted whatever the reply order',
      'b\na + a\nb',
      reply({ line: 3, message: 'b' }, { line: 2, message: 'a' }, { line: 1, message: 'b' }),
      [
        [0, 1, 'b'],
        [2, 3, 'a'],
        [6, 7, 'a'],
        [8, 9, 'b'],
      ],
    ],
    ['a name absent from its line', 'y + 1', reply({ line: 1, message: 'x' }), []],
  ])('%s', (_, text, r, expected) => {
    const d = doc(text);
    expect(marked(buildErrorMarks(d, r), d)).toEqual(expected);
  });

  it.each<[string, Entry]>([
    ['a message with a space', { line: 1, message: 'Missing )' }],
    ['"end of input"', { line: 1, message: 'end of input' }],
    ['an "Invalid: " message', { line: 1, message: 'Invalid: x' }],
    ['a digit first', { line: 1, message: '1x' }],
    ['a sign', { line: 1, message: '-x' }],
    ['an empty message', { line: 1, message: '' }],
    ['no message', { line: 1, message: null }],
    ['an expression line', { line: 1, kind: 'expression', message: 'x' }],
    ['an assignment line', { line: 1, kind: 'assignment', message: 'x' }],
    ['a comment line', { line: 1, kind: 'comment', message: 'x' }],
    ['line number 0', { line: 0, message: 'x' }],
    ['a line past the end', { line: 3, message: 'x' }],
  ])('underlines nothing for %s', (_, entry) => {
    const d = doc('x = -x + 1x\n(x');
    expect(marked(buildErrorMarks(d, reply(entry)), d)).toEqual([]);
  });
});

describe('escapeRegExp', () => {
  it('makes every pattern character literal', () => {
    const text = 'a.b*c+d?e^f$g{h}i(j)k|l[m]n\\o';
    const pattern = new RegExp(`^${escapeRegExp(text)}$`);
    expect(pattern.test(text)).toBe(true);
    expect(pattern.test('aXb*c+d?e^f$g{h}i(j)k|l[m]n\\o')).toBe(false);
  });
});

describe('errorMarksField', () => {
  const start = (text: string) =>
    EditorState.create({ doc: text, extensions: errorMarksExtension });
  const marks = (state: EditorState) => marked(state.field(errorMarksField), state.doc);
  const apply = (state: EditorState, ...specs: TransactionSpec[]) =>
    specs.reduce((s, spec) => s.update(spec).state, state);
  const withName = (name: string, line = 1) => ({
    effects: setErrorMarksEffect.of(reply({ line, message: name })),
  });

  it('starts empty', () => {
    expect(marks(start('x'))).toEqual([]);
  });

  it.each<[string, string, TransactionSpec, [number, number, string][]]>([
    ['a line inserted above', 'x + 1', { changes: { from: 0, insert: '1\n' } }, [[2, 3, 'x']]],
    ['text typed after the name', 'x + 1', { changes: { from: 1, insert: 'y' } }, [[0, 1, 'x']]],
    ['text typed before the name', 'x + 1', { changes: { from: 0, insert: 'y' } }, [[1, 2, 'x']]],
    ['the name deleted', 'x + 1', { changes: { from: 0, to: 1 } }, []],
    ['a selection change', 'x + 1', { selection: { anchor: 3 } }, [[0, 1, 'x']]],
  ])('follows the text: %s', (_, text, edit, expected) => {
    expect(marks(apply(start(text), withName('x'), edit))).toEqual(expected);
  });

  it('is rebuilt against the text of the transaction that brings the reply', () => {
    const state = apply(start('1 + x'), {
      changes: { from: 0, insert: 'x\n' },
      effects: setErrorMarksEffect.of(reply({ line: 1, message: 'x' })),
    });
    expect(marks(state)).toEqual([[0, 1, 'x']]);
  });

  it('takes the first effect of a transaction', () => {
    const state = apply(start('x + y'), {
      effects: [
        setErrorMarksEffect.of(reply({ line: 1, message: 'y' })),
        setErrorMarksEffect.of(reply({ line: 1, message: 'x' })),
      ],
    });
    expect(marks(state)).toEqual([[4, 5, 'y']]);
  });

  it('is emptied by a failure and refilled by the next reply', () => {
    const failed = apply(start('x'), withName('x'), { effects: setErrorMarksEffect.of(null) });
    expect(marks(failed)).toEqual([]);
    expect(marks(apply(failed, withName('x')))).toEqual([[0, 1, 'x']]);
  });

  it('drops the marks of a replaced text', () => {
    const state = apply(start('x + 1\nx'), withName('x', 2), {
      changes: { from: 0, to: 7, insert: 'x + 2\nx' },
    });
    expect(marks(state)).toEqual([]);
  });
});
