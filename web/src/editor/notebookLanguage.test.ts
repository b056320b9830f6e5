import { toggleLineComment } from '@codemirror/commands';
import { ensureSyntaxTree, StringStream } from '@codemirror/language';
import { EditorSelection, EditorState } from '@codemirror/state';
import { highlightTree, tagHighlighter, tags } from '@lezer/highlight';
import { describe, expect, it } from 'vitest';
import {
  markBlankLine,
  notebookHighlightStyle,
  notebookLanguage,
  notebookStreamSpec,
  notebookTokenize,
  notebookTokenTable,
  type NotebookTokenType,
} from './notebookLanguage';

// Short names for the seven tags, so a coloured line reads as 'x:var =:op 5:num'.
const shortNames = tagHighlighter([
  { tag: tags.number, class: 'num' },
  { tag: tags.operator, class: 'op' },
  { tag: tags.lineComment, class: 'cmt' },
  { tag: tags.variableName, class: 'var' },
  { tag: tags.keyword, class: 'kw' },
  { tag: tags.labelName, class: 'unit' },
  { tag: tags.atom, class: 'cur' },
]);

/** Colours a text through the editor's own parser; uncoloured text is left out. */
function coloured(doc: string): string {
  const state = EditorState.create({ doc, extensions: notebookLanguage });
  const tree = ensureSyntaxTree(state, doc.length, 5000);
  if (!tree) throw new Error('parse did not finish');
  const out: string[] = [];
  highlightTree(tree, shortNames, (from, to, cls) => {
    out.push(`${doc.slice(from, to)}:${cls}`);
  });
  return out.join(' ');
}

const shortTypes: Record<NotebookTokenType, string> = {
  nbNumber: 'num',
  nbOperator: 'op',
  nbComment: 'cmt',
  nbVariable: 'var',
  nbKeyword: 'kw',
  nbUnit: 'unit',
  nbCurrency: 'cur',
};

/**
 * Runs the tokenizer over a text line by line, carrying the state as the
 * editor does. Lines are joined by ' | '; white space is left out and other
 * uncoloured text is shown bare.
 */
function tokens(doc: string): string {
  const state = notebookStreamSpec.startState!(2);
  return doc
    .split('\n')
    .map((line) => {
      if (line === '') {
        markBlankLine(state);
        return '';
      }
      const stream = new StringStream(line, 4, 2);
      const out: string[] = [];
      while (!stream.eol()) {
        stream.start = stream.pos;
        const type = notebookTokenize(stream, state);
        const text = stream.current();
        if (type) out.push(`${text}:${shortTypes[type]}`);
        else if (!/^\s+$/.test(text)) out.push(text);
      }
      return out.join(' ');
    })
    .join(' | ');
}

describe('notebook colouring', () => {
  it.each([
    [
      't = 12kg + 20% of $3,5 // note',
      't:var =:op 12:num kg:unit +:op 20:num %:kw of:var $:cur 3:num ,:op 5:num // note:cmt',
    ],
    ['// whole line', '// whole line:cmt'],
    ['# whole line', '# whole line:cmt'],
    ['x//y', 'x:var /:op /:op y:var'],
    ['x //y', 'x:var //y:cmt'],
    ['5 // x', '5:num // x:cmt'],
    ['a#b', 'a:var #b:cmt'],
    ['2/3', '2:num /:op 3:num'],
    // The line above ended on a name; a line start counts as white space anyway.
    ['x\n//c', 'x:var | //c:cmt'],
    ['x\n\n//c', 'x:var |  | //c:cmt'],
    ['m = 5', 'm:unit =:op 5:num'],
    ['min', 'min:var'],
    ['m2', 'm2:var'],
    ['5 kg', '5:num kg:unit'],
    ['5kg in g', '5:num kg:unit in:var g:unit'],
    ['3 mi + 2 km + 1 lb', '3:num mi:unit +:op 2:num km:unit +:op 1:num lb:unit'],
    ['5kgx', '5:num kgx:var'],
    ['5m2', '5:num m2:var'],
    ['mi_', 'mi_:var'],
    ['(g)', '(:op g:unit ):op'],
    ['1,5', '1:num ,:op 5:num'],
    ['.5', '.5:num'],
    ['5.', '5.:num'],
    ['1.2.3', '1.2:num .3:num'],
    ['x.5', 'x:var .5:num'],
    ['€5 + 5£ + ¥1', '€:cur 5:num +:op 5:num £:cur +:op ¥:cur 1:num'],
    ['sqrt(x, pi)', 'sqrt:var (:op x:var ,:op pi:var ):op'],
    ['_a1 * -b', '_a1:var *:op -:op b:var'],
    ['10 mod 3 as a', '10:num mod:var 3:num as:var a:var'],
    ['2 ^ 3!', '2:num ^ 3:num !'],
    ['größe', 'gr:var ö ß e:var'],
    ['\u00a0//nbsp', '//nbsp:cmt'],
    ['x\ufeff//bom', 'x:var //bom:cmt'],
    ['x\u0085//nel', 'x:var \u0085 /:op /:op nel:var'],
  ])('%j gives %j', (doc, expected) => {
    expect(tokens(doc)).toBe(expected);
  });

  it.each([
    [
      't = 12kg + 20% of $3,5 // note',
      't:var =:op 12:num kg:unit +:op 20:num %:kw of:var $:cur 3:num ,:op 5:num // note:cmt',
    ],
    ['a\n\n  \nb // c', 'a:var b:var // c:cmt'],
  ])('the editor colours %j as %j', (doc, expected) => {
    expect(coloured(doc)).toBe(expected);
  });

  it('ends a line of spaces, and a blank line, with prevWasWs set', () => {
    const state = { prevWasWs: false };
    const stream = new StringStream('x   ', 4, 2);
    notebookTokenize(stream, state);
    expect(state.prevWasWs).toBe(false);
    notebookTokenize(stream, state);
    expect(state.prevWasWs).toBe(true);
    state.prevWasWs = false;
    markBlankLine(state);
    expect(state.prevWasWs).toBe(true);
  });

  it('starts fresh and copies its state field by field', () => {
    const start = notebookStreamSpec.startState!(2);
    expect(start).toEqual({ prevWasWs: true });
    const copy = notebookStreamSpec.copyState!(start);
    copy.prevWasWs = false;
    expect(start.prevWasWs).toBe(true);
  });

  it.each<[NotebookTokenType, string]>([
    ['nbNumber', 'color: var(--syn-number)'],
    ['nbOperator', 'color: var(--syn-operator)'],
    ['nbComment', 'font-style: italic'],
    ['nbComment', 'color: var(--syn-comment)'],
    ['nbVariable', 'color: var(--syn-variable)'],
    ['nbKeyword', 'color: var(--syn-keyword)'],
    ['nbUnit', 'color: var(--syn-unit)'],
    ['nbUnit', 'font-weight: 500'],
    ['nbCurrency', 'color: var(--syn-currency)'],
  ])('styles %s with %s', (type, declaration) => {
    const cls = notebookHighlightStyle.style([notebookTokenTable[type]]);
    expect(cls).toBeTruthy();
    const rule = notebookHighlightStyle
      .module!.getRules()
      .split('\n')
      .find((r) => r.startsWith(`.${cls} `) || r.startsWith(`.${cls}{`));
    expect(rule).toContain(declaration);
  });

  it.each([
    ['a\nb', '// a\n// b'],
    ['  a\n    b', '  // a\n  //   b'],
    ['// a\n// b', 'a\nb'],
  ])('the comment toggle turns %j into %j', (doc, expected) => {
    let state = EditorState.create({
      doc,
      selection: EditorSelection.single(0, doc.length),
      extensions: notebookLanguage,
    });
    toggleLineComment({ state, dispatch: (tr) => (state = tr.state) });
    expect(state.doc.toString()).toBe(expected);
  });
});
