// @vitest-environment happy-dom
import { openSearchPanel, search, SearchQuery, setSearchQuery } from '@codemirror/search';
import { EditorState, StateEffect, type TransactionSpec } from '@codemirror/state';
import { EditorView, type ViewUpdate } from '@codemirror/view';
import { describe, expect, it } from 'vitest';
import {
  countSearchMatches,
  searchCountNeedsUpdate,
  searchHitCountCap,
  searchHitCountText,
} from './searchHitCount';

describe('the label', () => {
  it.each([
    [0, 'No matches'],
    [1, '1 match'],
    [2, '2 matches'],
    [1234, '1,234 matches'],
    [499_999, '499,999 matches'],
    [searchHitCountCap, '500,000+ matches'],
  ])('%i reads %j', (count, label) => {
    expect(searchHitCountText(count, 'en-US')).toBe(label);
  });

  it('groups digits the way the locale does', () => {
    expect(searchHitCountText(1234, 'de-DE')).toBe('1.234 matches');
  });
});

const withQuery = (doc: string, query: ConstructorParameters<typeof SearchQuery>[0]) =>
  EditorState.create({ doc, extensions: search() }).update({
    effects: setSearchQuery.of(new SearchQuery(query)),
  }).state;

describe('countSearchMatches', () => {
  it.each([
    ['ignoring case by default', { search: 'a' }, 5],
    ['matching case', { search: 'a', caseSensitive: true }, 4],
    ['whole words', { search: 'a', wholeWord: true }, 2],
    ['a regular expression', { search: 'a+', regexp: true }, 4],
    ['an expression that does not compile', { search: '(', regexp: true }, 0],
    ['an empty query', { search: '' }, 0],
  ])('%s', (_, query, count) => {
    expect(countSearchMatches(withQuery('a A aa\nbab', query))).toBe(count);
  });

  // The search component's own cursor is the reference the count must agree with.
  it.each([
    ['Item item ITEM\nitems', { search: 'item' }],
    ['Item item ITEM\nitems', { search: 'Item', caseSensitive: true }],
    ['aaaa aaa', { search: 'aa' }],
    ['ﬁle fi FI\nfile', { search: 'fi' }],
    ['file fi FI', { search: 'ﬁ' }],
    ['İstanbul istanbul\nI i', { search: 'i' }],
    ['Straße STRASSE strasse', { search: 'ss' }],
    ['Straße STRASSE strasse', { search: 'ß' }],
    ['Ωmega ωmega\nomega', { search: 'Ω' }],
    ['café cafe\u0301 CAFE', { search: 'café' }],
    ['CAFE cafe\ncafé', { search: 'café' }],
    ['Kelvin \u212a k', { search: '\u212a' }],
    ['Kelvin k\nK', { search: '\u212a' }],
    ['tab\there\ttab', { search: '\\t' }],
    ['tab\there\\t', { search: '\\t', literal: true }],
    ['a b\nc a\nb', { search: 'a\\nb' }],
    ['cat concat cat', { search: 'cat', wholeWord: true }],
    ['a\u0000a a', { search: 'a' }],
  ])('in %j finds what the editor finds for %j', (doc, query) => {
    const state = withQuery(doc, query);
    let expected = 0;
    for (const matches = new SearchQuery(query).getCursor(state); !matches.next().done;) expected++;
    expect(countSearchMatches(state)).toBe(expected);
    expect(expected).toBeGreaterThan(0);
  });

  it.each([
    [499_999, 499_999],
    [500_000, 500_000],
    [500_001, 500_000],
  ])('counts %i matches as %i', (matches, count) => {
    expect(countSearchMatches(withQuery('x'.repeat(matches), { search: 'x' }))).toBe(count);
  });
});

describe('searchCountNeedsUpdate', () => {
  function updates(spec: TransactionSpec, panelOpen: boolean): ViewUpdate[] {
    const seen: ViewUpdate[] = [];
    const view = new EditorView({
      state: EditorState.create({
        doc: 'abc\ndef',
        extensions: [search(), EditorView.updateListener.of((update) => seen.push(update))],
      }),
    });
    if (panelOpen) openSearchPanel(view);
    seen.length = 0;
    view.dispatch(spec);
    view.destroy();
    return seen;
  }

  it.each<[string, TransactionSpec, boolean, boolean]>([
    ['a text change', { changes: { from: 0, insert: 'x' } }, true, true],
    ['a text change while the panel is closed', { changes: { from: 0, insert: 'x' } }, false, true],
    ['a new query', { effects: setSearchQuery.of(new SearchQuery({ search: 'd' })) }, true, true],
    ['a selection move', { selection: { anchor: 5 } }, true, false],
    ['an unrelated effect', { effects: StateEffect.appendConfig.of([]) }, true, false],
  ])('%s: %s', (_, spec, panelOpen, needed) => {
    expect(updates(spec, panelOpen).map(searchCountNeedsUpdate)).toEqual([needed]);
  });

  it('holds when the panel opens', () => {
    const seen: ViewUpdate[] = [];
    const view = new EditorView({
      state: EditorState.create({
        extensions: [search(), EditorView.updateListener.of((update) => seen.push(update))],
      }),
    });
    openSearchPanel(view);
    expect(seen.some(searchCountNeedsUpdate)).toBe(true);
    view.destroy();
  });
});
