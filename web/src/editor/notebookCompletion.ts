// Completion for notebook text. Every word it offers comes from the engine's
// last successful reply (the line's variables and whether the context values
// exist there) or from the fixed list of built-ins; it never evaluates
// anything itself. The reply may describe an older text, so line indices are
// taken as they are and a line the reply does not cover gets nothing.

import {
  closeCompletion,
  CompletionContext,
  selectedCompletion,
  type Completion,
  type CompletionResult,
  type CompletionSection,
  type CompletionSource,
} from '@codemirror/autocomplete';
import type { Text } from '@codemirror/state';
import type { Command } from '@codemirror/view';
import { identifierPattern, identifierRunPattern, isIdentifier } from './identifiers';
import type { EvaluatedLineDto, NotebookEvaluationDto } from './notebookTypes';

/** How the source reaches the reply: called afresh on every request. */
export type NotebookReplyGetter = () => NotebookEvaluationDto | null | undefined;

export type CandidateClass = 'variable' | 'context' | 'function' | 'constant';

/** The option types; each selects the icon the editor theme draws. */
export type CompletionOptionType = 'variable' | 'notebook' | 'function' | 'constant';

export interface TextRange {
  readonly from: number;
  readonly to: number;
}

// The engine's built-in names in the order they are offered, each with its section.
const builtins: readonly (readonly [string, 'function' | 'constant'])[] = [
  ['abs', 'function'],
  ['ceil', 'function'],
  ['e', 'constant'],
  ['floor', 'function'],
  ['pi', 'constant'],
  ['round', 'function'],
  ['sqrt', 'function'],
];
const builtinNames = (kind: CandidateClass) =>
  builtins.filter(([, of]) => of === kind).map(([name]) => name);

export const completionBuiltins: readonly string[] = builtins.map(([name]) => name);
export const builtinFunctionNames: readonly string[] = builtinNames('function');
export const builtinConstantNames: readonly string[] = builtinNames('constant');

// Same section objects for every answer: the list groups options by section.
export const completionSections: Readonly<Record<CandidateClass, CompletionSection>> = {
  variable: { name: 'Variables', rank: 0 },
  context: { name: 'This line', rank: 1 },
  function: { name: 'Functions', rank: 2 },
  constant: { name: 'Constants', rank: 3 },
};

const optionTypes: Readonly<Record<CandidateClass, CompletionOptionType>> = {
  variable: 'variable',
  context: 'notebook',
  function: 'function',
  constant: 'constant',
};

export function completionSectionFor(candidateClass: CandidateClass): CompletionSection {
  return completionSections[candidateClass];
}

export function completionTypeFor(candidateClass: CandidateClass): CompletionOptionType {
  return optionTypes[candidateClass];
}

/**
 * The 0-based line holding `pos` (kept within the text): the number of line
 * feeds before it. The editor's document finds it without a scan.
 */
export function lineIndexAt(doc: Text, pos: number): number {
  return doc.lineAt(Math.min(Math.max(pos, 0), doc.length)).number - 1;
}

export function clampRange(doc: Text, range: TextRange): TextRange {
  const from = Math.min(Math.max(range.from, 0), doc.length);
  const to = Math.min(Math.max(range.to, from), doc.length);
  return { from, to };
}

function hasValue(line: EvaluatedLineDto): boolean {
  const { type } = line.kind;
  return (type === 'expression' || type === 'assignment') && line.resultText != null;
}

/** Whether `prev` exists on the line: some line above it produced a value. */
export function hasEarlierResult(lineIndex: number, reply: NotebookEvaluationDto): boolean {
  const end = Math.min(lineIndex, reply.lines.length);
  for (let i = 0; i < end; i++) if (hasValue(reply.lines[i]!)) return true;
  return false;
}

/**
 * Whether `sum` and `average` exist on the line: a line of its block, which
 * an empty line ends, produced a value. Comments and failed lines neither end
 * the block nor count.
 */
export function blockHasResult(lineIndex: number, reply: NotebookEvaluationDto): boolean {
  for (let i = Math.min(lineIndex, reply.lines.length) - 1; i >= 0; i--) {
    const line = reply.lines[i]!;
    if (line.kind.type === 'empty') return false;
    if (hasValue(line)) return true;
  }
  return false;
}

export function contextWords(lineIndex: number, reply: NotebookEvaluationDto): string[] {
  const words: string[] = [];
  if (hasEarlierResult(lineIndex, reply)) words.push('prev');
  if (blockHasResult(lineIndex, reply)) words.push('average', 'sum');
  return words;
}

/** The word's characters occur in the name in order, same case, gaps allowed. */
export function isSubsequence(word: string, name: string): boolean {
  let at = 0;
  for (const ch of word) {
    at = name.indexOf(ch, at);
    if (at === -1) return false;
    at += ch.length;
  }
  return true;
}

/**
 * The names worth offering for `word`. Their order does not matter: the
 * completion list sorts by section and match score itself.
 */
export function rankCandidates(
  word: string,
  variables: readonly string[],
  lineIndex: number,
  reply: NotebookEvaluationDto,
): string[] {
  const all = new Set([...variables, ...completionBuiltins, ...contextWords(lineIndex, reply)]);
  return [...all].filter((name) => name !== word && isSubsequence(word, name));
}

function lineVariables(reply: NotebookEvaluationDto, lineIndex: number): readonly string[] {
  // Tolerates a line without the list rather than failing the whole answer.
  return reply.lines[lineIndex]?.availableVariables ?? [];
}

/** Reads the editor's document where it lies: a request never copies the text. */
export function completionCandidates(
  doc: Text,
  reply: NotebookEvaluationDto,
  range: TextRange,
): string[] {
  const { from, to } = clampRange(doc, range);
  const word = doc.sliceString(from, to);
  if (word !== '' && !isIdentifier(word)) return [];
  const lineIndex = lineIndexAt(doc, from);
  if (lineIndex >= reply.lines.length) return [];
  return rankCandidates(word, lineVariables(reply, lineIndex), lineIndex, reply);
}

/**
 * A user variable keeps its own section even when it shares a name with a
 * context word or a constant: the engine lets variables shadow constants, and
 * the list shows each name once.
 */
export function classifyCandidate(
  name: string,
  variables: readonly string[],
  lineIndex: number,
  reply: NotebookEvaluationDto,
): CandidateClass {
  if (variables.includes(name)) return 'variable';
  if (contextWords(lineIndex, reply).includes(name)) return 'context';
  if (builtinConstantNames.includes(name)) return 'constant';
  if (builtinFunctionNames.includes(name)) return 'function';
  return 'variable';
}

export function completionResult(
  from: number,
  to: number,
  context: CompletionContext,
  getter: NotebookReplyGetter,
): CompletionResult | null {
  if (to - from < 2 && !context.explicit) return null;
  const reply = getter();
  if (!reply) return null;
  const { doc } = context.state;
  const names = completionCandidates(doc, reply, { from, to });
  if (names.length === 0) return null;
  // There are names, so the reply covers the line.
  const lineIndex = lineIndexAt(doc, from);
  const variables = lineVariables(reply, lineIndex);
  const options = names.map((label): Completion => {
    const candidateClass = classifyCandidate(label, variables, lineIndex, reply);
    return {
      label,
      type: completionTypeFor(candidateClass),
      section: completionSectionFor(candidateClass),
    };
  });
  return {
    from,
    to,
    options,
    validFor: from < to ? identifierPattern : undefined,
    update: (_current, nextFrom, nextTo, nextContext) =>
      completionResult(nextFrom, nextTo, notExplicit(nextContext), getter),
  };
}

// Only the user's own start key makes a request explicit; re-answering while
// they type must keep the two-character threshold.
function notExplicit(context: CompletionContext): CompletionContext {
  return context.explicit
    ? new CompletionContext(context.state, context.pos, false, context.view)
    : context;
}

/** The word being typed: the longest name that ends at the cursor, within its line. */
function typedWord(context: CompletionContext) {
  return context.matchBefore(identifierRunPattern);
}

/** The editor's only completion source; `getter` returns the reply to use. */
export function notebookCompletionSource(getter: NotebookReplyGetter): CompletionSource {
  return (context) => {
    if (context.state.selection.ranges.length > 1) return null;
    const word = typedWord(context);
    if (!word) {
      return context.explicit ? completionResult(context.pos, context.pos, context, getter) : null;
    }
    return completionResult(word.from, context.pos, context, getter);
  };
}

/**
 * Bound to Enter ahead of accepting: when the selected option is the word
 * already typed in full, accepting would only put the word in again and eat
 * the line break. The list the component kept while the word was typed out
 * closes instead, and the key goes on to the editing keys.
 */
export const closeCompletionOnTypedWord: Command = (view) => {
  const { state } = view;
  const option = selectedCompletion(state);
  if (option === null) return false;
  const word = typedWord(new CompletionContext(state, state.selection.main.head, false, view));
  if (word?.text === option.label) closeCompletion(view);
  return false;
};
