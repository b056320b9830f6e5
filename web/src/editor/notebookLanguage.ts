// Syntax colouring for notebook text. Purely lexical and one line at a time:
// the engine's reply is what reports errors, so nothing here marks one, and a
// character the tokenizer does not know is simply left uncoloured.

import {
  HighlightStyle,
  LanguageSupport,
  StreamLanguage,
  syntaxHighlighting,
  type StreamParser,
  type StringStream,
} from '@codemirror/language';
import { tags, type Tag } from '@lezer/highlight';
import { leadingIdentifierPattern, noNamePartAfter } from './identifiers';

export type NotebookTokenType =
  'nbNumber' | 'nbOperator' | 'nbComment' | 'nbVariable' | 'nbKeyword' | 'nbUnit' | 'nbCurrency';

/**
 * Tokenizer state. `prevWasWs`: the previous token was white space, or the
 * tokenizer stands at a line start; "//" opens a comment only then, so that
 * 'a//b' stays a division.
 */
export interface NotebookTokenState {
  prevWasWs: boolean;
}

export const notebookTokenTable: Readonly<Record<NotebookTokenType, Tag>> = {
  nbNumber: tags.number,
  nbOperator: tags.operator,
  nbComment: tags.lineComment,
  nbVariable: tags.variableName,
  nbKeyword: tags.keyword,
  nbUnit: tags.labelName,
  nbCurrency: tags.atom,
};

/**
 * Unit words coloured wherever they stand as whole words. The alternatives are
 * tried in order and each must end at a word boundary, so 'min' and 'm2' fall
 * through to names.
 */
export const unitPattern = new RegExp(`^(?:km|mi|lb|kg|m|g)${noNamePartAfter}`);

// `\s` is the web view's white-space class, no-break space included. It holds
// U+FEFF and lacks U+0085, the reverse of the engine's set for those two.
const whiteSpace = /\s/;
const currencySign = /[$€£¥]/;
const operator = /[-+*/=(),]/;
const numberPattern = /^(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)/;

export function notebookTokenize(
  stream: StringStream,
  state: NotebookTokenState,
): NotebookTokenType | null {
  if (stream.sol()) state.prevWasWs = true;
  if (stream.eatWhile(whiteSpace)) {
    state.prevWasWs = true;
    return null;
  }
  if (stream.peek() === '#' || (state.prevWasWs && stream.match('//', false))) {
    stream.skipToEnd();
    return 'nbComment';
  }
  state.prevWasWs = false;
  if (stream.match(unitPattern)) return 'nbUnit';
  if (stream.eat(currencySign)) return 'nbCurrency';
  if (stream.eat('%')) return 'nbKeyword';
  if (stream.match(numberPattern)) return 'nbNumber';
  if (stream.match(leadingIdentifierPattern)) return 'nbVariable';
  if (stream.eat(operator)) return 'nbOperator';
  stream.next();
  return null;
}

/** A blank line never reaches the token function; the next line still starts fresh. */
export function markBlankLine(state: NotebookTokenState): void {
  state.prevWasWs = true;
}

export const notebookStreamSpec: StreamParser<NotebookTokenState> = {
  name: 'quorvell-notebook',
  // The comment toggle writes "//"; the engine reads both "//" and "#".
  languageData: { commentTokens: { line: '//' } },
  startState: () => ({ prevWasWs: true }),
  token: notebookTokenize,
  blankLine: markBlankLine,
  copyState: (state) => ({ prevWasWs: state.prevWasWs }),
  tokenTable: notebookTokenTable,
};

export const notebookStreamLanguage = StreamLanguage.define(notebookStreamSpec);

// Colours come from the editor host's custom properties so that the light and
// dark schemes switch them without a second style.
export const notebookHighlightStyle = HighlightStyle.define([
  { tag: tags.number, color: 'var(--syn-number)' },
  { tag: tags.operator, color: 'var(--syn-operator)' },
  { tag: tags.lineComment, color: 'var(--syn-comment)', fontStyle: 'italic' },
  { tag: tags.variableName, color: 'var(--syn-variable)' },
  { tag: tags.keyword, color: 'var(--syn-keyword)' },
  { tag: tags.labelName, color: 'var(--syn-unit)', fontWeight: '500' },
  { tag: tags.atom, color: 'var(--syn-currency)' },
]);

export const notebookLanguage = new LanguageSupport(notebookStreamLanguage, [
  syntaxHighlighting(notebookHighlightStyle),
]);
