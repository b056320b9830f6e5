import {
  CompletionContext,
  type Completion,
  type CompletionResult,
} from '@codemirror/autocomplete';
import { EditorSelection, EditorState, Text } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import {
  blockHasResult,
  clampRange,
  classifyCandidate,
  completionCandidates,
  completionSectionFor,
  completionTypeFor,
  contextWords,
  hasEarlierResult,
  isSubsequence,
  lineIndexAt,
  notebookCompletionSource,
  rankCandidates,
  type CandidateClass,
} from './notebookCompletion';
import { identifierPattern } from './identifiers';
import type { EvaluatedLineDto, LineKindDto, NotebookEvaluationDto } from './notebookTypes';

/** The editor's document holding `text`. */
const editorText = (text: string) => Text.of(text.split('\n'));

/**
 * A reply written one character per line: v an expression with a value,
 * a an assignment with a value, x an expression without one (a line being
 * typed), E an error, c a comment, _ an empty line.
 */
function reply(shape: string, variables: readonly string[][] = []): NotebookEvaluationDto {
  const kinds: Record<string, [LineKindDto, string | null]> = {
    v: [{ type: 'expression' }, '1'],
    a: [{ type: 'assignment', name: 'q' }, '1'],
    x: [{ type: 'expression' }, null],
    E: [{ type: 'error' }, null],
    c: [{ type: 'comment' }, null],
    _: [{ type: 'empty' }, null],
  };
  const lines = [...shape].map((ch, id): EvaluatedLineDto => {
    const [kind, resultText] = kinds[ch]!;
    return {
      id,
      lineNumber: id + 1,
      source: '',
      kind,
      resultText,
      message: ch === 'E' ? 'oops' : null,
      availableVariables: variables[id] ?? [],
    };
  });
  return { lines };
}

/**
 * Asks the source at the "|" of `doc` (several "|" make several cursors) and
 * prints the answer as 'label:section:type' in the list's section order, ties
 * by label.
 */
function complete(
  doc: string,
  current: NotebookEvaluationDto | null,
  explicit = false,
): { shown: string; result: CompletionResult | null } {
  const parts = doc.split('|');
  const text = parts.join('');
  const cursors: number[] = [];
  for (let i = 0, at = 0; i < parts.length - 1; i++) cursors.push((at += parts[i]!.length));
  const state = EditorState.create({
    doc: text,
    selection: EditorSelection.create(cursors.map((at) => EditorSelection.cursor(at))),
    extensions: EditorState.allowMultipleSelections.of(true),
  });
  const source = notebookCompletionSource(() => current);
  const result = source(
    new CompletionContext(state, cursors[0]!, explicit),
  ) as CompletionResult | null;
  return { shown: result ? show(result) : 'none', result };
}

function show(result: CompletionResult): string {
  return [...result.options]
    .sort((p, q) => {
      const rank = ({ section }: Completion) =>
        typeof section === 'object' && typeof section.rank === 'number' ? section.rank : 0;
      return rank(p) - rank(q) || p.label.localeCompare(q.label);
    })
    .map((o) => {
      const section = typeof o.section === 'object' ? o.section.name : o.section;
      return `${o.label}:${section}:${o.type}`;
    })
    .join(' ');
}

describe('completion source', () => {
  const twoLines = reply('vx', [[], ['x']]);

  it.each<[string, string, NotebookEvaluationDto | null, boolean, string]>([
    ['below a value, "pr" offers prev', 'x = 5\npr|', twoLines, false, 'prev:This line:notebook'],
    ['on the first line "pr" fits nothing', 'pr|', reply('x'), false, 'none'],
    ['one typed character waits', 'x = 5\ns|', twoLines, false, 'none'],
    [
      'an explicit request takes one character',
      'x = 5\ns|',
      twoLines,
      true,
      'sum:This line:notebook abs:Functions:function sqrt:Functions:function',
    ],
    [
      'an explicit request with no word lists everything',
      '1\n\nb = 2\n|',
      reply('v_ax', [[], [], [], ['b', 'a']]),
      true,
      'a:Variables:variable b:Variables:variable ' +
        'average:This line:notebook prev:This line:notebook sum:This line:notebook ' +
        'abs:Functions:function ceil:Functions:function floor:Functions:function ' +
        'round:Functions:function sqrt:Functions:function e:Constants:constant pi:Constants:constant',
    ],
    ['no word and not explicit', 'x = 5\n|', twoLines, false, 'none'],
    [
      'the word is the identifier run before the cursor',
      '12ro|',
      reply('x'),
      false,
      'round:Functions:function',
    ],
    [
      'the word never offers itself',
      'ab|',
      reply('x', [['ab', 'abc']]),
      false,
      'abc:Variables:variable abs:Functions:function',
    ],
    ['case counts', 'Ab|', reply('x', [['abc']]), false, 'none'],
    [
      'a variable shadowing a constant is offered once, as a variable',
      '|',
      reply('x', [['e', 'zz']]),
      true,
      'e:Variables:variable zz:Variables:variable abs:Functions:function ceil:Functions:function ' +
        'floor:Functions:function round:Functions:function sqrt:Functions:function pi:Constants:constant',
    ],
    [
      'a variable named like a context word stays a variable',
      '1\npre|',
      reply('vx', [[], ['prev']]),
      false,
      'prev:Variables:variable',
    ],
    [
      'context words only where the block rule allows',
      '1\n\n# c\nsu|',
      reply('v_cx'),
      false,
      'none',
    ],
    ['a line beyond the reply gets nothing', 'x = 5\n\nab|', twoLines, true, 'none'],
    ['no reply yet', 'x = 5\nab|', null, true, 'none'],
    ['an empty text', '|', reply(''), true, 'none'],
    ['two cursors', 'x = 5\npr|\npr|', reply('vxx'), true, 'none'],
  ])('%s', (_name, doc, current, explicit, expected) => {
    expect(complete(doc, current, explicit).shown).toBe(expected);
  });

  it('answers for the typed word and lets the list reuse the answer while it stays a name', () => {
    const { result } = complete('x = 12ro|', reply('x'));
    expect(result).toMatchObject({ from: 6, to: 8, validFor: identifierPattern });
  });

  it('gives no reuse rule for an empty word, so the next key asks again', () => {
    const { result } = complete('x = 5\n|', twoLines, true);
    expect(result).not.toBeNull();
    expect(result!.from).toBe(6);
    expect(result!.validFor).toBeUndefined();
  });

  it('re-answers through its update step, never as an explicit request', () => {
    const { result } = complete('x = 5\n|', twoLines, true);
    const later = (doc: string) =>
      EditorState.create({ doc, selection: EditorSelection.cursor(doc.length) });
    const update = (doc: string) =>
      result!.update!(result!, 6, doc.length, new CompletionContext(later(doc), doc.length, true));
    expect(update('x = 5\ns')).toBeNull();
    expect(update('x = 5\nsq')).toMatchObject({ from: 6, to: 8, options: [{ label: 'sqrt' }] });
  });

  it('reads the reply afresh on every request', () => {
    let current: NotebookEvaluationDto | null = null;
    const state = EditorState.create({ doc: 'ab' });
    const source = notebookCompletionSource(() => current);
    expect(source(new CompletionContext(state, 2, false))).toBeNull();
    current = reply('x');
    expect(source(new CompletionContext(state, 2, false))).toMatchObject({
      options: [{ label: 'abs' }],
    });
  });
});

describe('context words by the block rule', () => {
  it.each<[string, number, string[]]>([
    ['', 0, []],
    ['v', 0, []],
    ['v', -1, []],
    ['vx', 1, ['prev', 'average', 'sum']],
    ['ax', 1, ['prev', 'average', 'sum']],
    ['xx', 1, []],
    ['vxx', 2, ['prev', 'average', 'sum']],
    ['v_x', 2, ['prev']],
    // Comments and errors neither end a block nor count in it.
    ['v_cEx', 4, ['prev']],
    ['vcEx', 3, ['prev', 'average', 'sum']],
    ['cEx', 2, []],
    ['v_vx', 3, ['prev', 'average', 'sum']],
    ['_x', 1, []],
  ])('reply %j at line %i offers %j', (shape, lineIndex, expected) => {
    const current = reply(shape);
    expect(contextWords(lineIndex, current)).toEqual(expected);
    expect(hasEarlierResult(lineIndex, current)).toBe(expected.includes('prev'));
    expect(blockHasResult(lineIndex, current)).toBe(expected.includes('sum'));
  });
});

describe('candidates', () => {
  it.each<[string, string, string[]]>([
    [
      '',
      'all',
      ['b', 'e', 'abs', 'ceil', 'floor', 'pi', 'round', 'sqrt', 'prev', 'average', 'sum'],
    ],
    ['r', 'containing r', ['floor', 'round', 'sqrt', 'prev', 'average']],
    ['sr', 'with s before r', ['sqrt']],
    ['e', 'not the word itself', ['ceil', 'prev', 'average']],
    ['zz', 'nothing', []],
  ])('%j keeps %s, each once', (word, _what, expected) => {
    expect(rankCandidates(word, ['b', 'e', 'abs'], 1, reply('vx'))).toEqual(expected);
  });

  it.each<[string, number, number, string[]]>([
    ['1\nab', 2, 4, ['abs']],
    // The range is clamped to the text first.
    ['1\nab', 2, 99, ['abs']],
    ['1\nab', -5, 0, ['b', 'abs', 'ceil', 'e', 'floor', 'pi', 'round', 'sqrt']],
    ['1\n1a', 2, 4, []],
    ['1\na b', 2, 5, []],
    ['1\n\nab', 3, 5, []],
  ])('in %j from %i to %i: %j', (text, from, to, expected) => {
    expect(
      completionCandidates(editorText(text), reply('vx', [['b'], ['a']]), { from, to }),
    ).toEqual(expected);
  });

  it.each<[string, readonly string[], CandidateClass]>([
    ['x', ['x'], 'variable'],
    ['e', ['e'], 'variable'],
    ['sum', ['sum'], 'variable'],
    ['sum', [], 'context'],
    ['prev', [], 'context'],
    ['pi', [], 'constant'],
    ['sqrt', [], 'function'],
    ['unknown', [], 'variable'],
  ])('%j with variables %j is a %s', (name, variables, expected) => {
    expect(classifyCandidate(name, variables, 1, reply('vx'))).toBe(expected);
  });

  it.each<[CandidateClass, string, number, string]>([
    ['variable', 'Variables', 0, 'variable'],
    ['context', 'This line', 1, 'notebook'],
    ['function', 'Functions', 2, 'function'],
    ['constant', 'Constants', 3, 'constant'],
  ])('a %s goes under %j (rank %i) as type %j', (cls, name, rank, type) => {
    expect(completionSectionFor(cls)).toEqual({ name, rank });
    expect(completionTypeFor(cls)).toBe(type);
  });
});

describe('text helpers', () => {
  it.each<[string, string, boolean]>([
    ['', 'abc', true],
    ['pr', 'prev', true],
    ['pv', 'prev', true],
    ['vp', 'prev', false],
    ['ee', 'prev', false],
    ['P', 'prev', false],
    ['prevv', 'prev', false],
    ['prev', 'prev', true],
    ['x', '', false],
  ])('isSubsequence(%j, %j) is %s', (word, name, expected) => {
    expect(isSubsequence(word, name)).toBe(expected);
  });

  it.each<[string, number, number]>([
    ['', 0, 0],
    ['a\nb\n\nc', 0, 0],
    ['a\nb\n\nc', 1, 0],
    ['a\nb\n\nc', 2, 1],
    ['a\nb\n\nc', 4, 2],
    ['a\nb\n\nc', 5, 3],
    ['a\nb\n\nc', 99, 3],
  ])('lineIndexAt(%j, %i) is %i', (text, pos, expected) => {
    expect(lineIndexAt(editorText(text), pos)).toBe(expected);
  });

  it.each<[number, number, number, number]>([
    [1, 3, 1, 3],
    [-2, 3, 0, 3],
    [2, 1, 2, 2],
    [9, 12, 5, 5],
    [2, 12, 2, 5],
  ])('clampRange over 5 characters keeps %i..%i as %i..%i', (from, to, keptFrom, keptTo) => {
    expect(clampRange(editorText('abcde'), { from, to })).toEqual({ from: keptFrom, to: keptTo });
  });
});
