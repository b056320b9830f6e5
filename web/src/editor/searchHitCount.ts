// The number of matches of the search panel's query, shown in the panel just
// before its close button. Counting stops at a cap so that a one-letter query
// in a huge notebook stays cheap.

import {
  getSearchQuery,
  searchPanelOpen,
  setSearchQuery,
  type SearchQuery,
} from '@codemirror/search';
import type { EditorState } from '@codemirror/state';
import { ViewPlugin, type EditorView, type ViewUpdate } from '@codemirror/view';

export const searchHitCountCap = 500_000;

/** Matches of the current query in the whole text, 0 for an invalid query, at most the cap. */
export function countSearchMatches(state: EditorState): number {
  const query = getSearchQuery(state);
  if (!query.valid) return 0;
  const needle = lineByLineNeedle(query);
  if (needle === null) return countUpTo(query.getCursor(state), searchHitCountCap);
  let count = 0;
  let lineStart = 0;
  for (const text of state.doc.iterLines()) {
    if (plainAscii.test(text)) {
      const haystack = query.caseSensitive ? text : text.toLowerCase();
      for (
        let at = haystack.indexOf(needle);
        at >= 0;
        at = haystack.indexOf(needle, at + needle.length)
      ) {
        if (++count === searchHitCountCap) return count;
      }
    } else {
      const end = lineStart + text.length;
      count += countUpTo(query.getCursor(state, lineStart, end), searchHitCountCap - count);
      if (count === searchHitCountCap) return count;
    }
    lineStart += text.length + 1;
  }
  return count;
}

/** Printable ASCII and tabs: text that folding leaves as it is, lower-casing aside. */
const plainAscii = /^[\t -~]*$/;

/**
 * The search component's cursor folds every character on its own (NFKD, then
 * lower case), which costs far more than the count may take on each
 * keystroke. For a plain text query that cannot span lines, the folded query
 * is looked up in each line of plain ASCII text directly, which finds exactly
 * the cursor's matches; other lines, and every other query, go through the
 * cursor. Null when the whole count must.
 */
function lineByLineNeedle(query: SearchQuery): string | null {
  if (query.regexp || query.wholeWord || query.test) return null;
  // Escapes such as "\n" are the component's to unquote.
  if (!query.literal && query.search.includes('\\')) return null;
  const folded = query.search.normalize('NFKD');
  const needle = query.caseSensitive ? folded : folded.toLowerCase();
  return needle.includes('\n') ? null : needle;
}

function countUpTo(matches: Iterator<unknown>, limit: number): number {
  let count = 0;
  while (count < limit && !matches.next().done) count++;
  return count;
}

/** A changed text, a panel that has just opened, or a new query. */
export function searchCountNeedsUpdate(update: ViewUpdate): boolean {
  return (
    update.docChanged ||
    (!searchPanelOpen(update.startState) && searchPanelOpen(update.state)) ||
    update.transactions.some((tr) => tr.effects.some((effect) => effect.is(setSearchQuery)))
  );
}

/** The label's text; the locale is the environment's unless given. */
export function searchHitCountText(count: number, locales?: Intl.LocalesArgument): string {
  if (count >= searchHitCountCap) return `${searchHitCountCap.toLocaleString(locales)}+ matches`;
  if (count === 0) return 'No matches';
  if (count === 1) return '1 match';
  return `${count.toLocaleString(locales)} matches`;
}

/**
 * The panel takes a typed query when the key comes up (or on "change"),
 * which leaves the count a key press behind the text while the key is held.
 * Its field's input asks for that same commit at once; the key coming up
 * then finds the query taken and does nothing.
 */
function commitOnInput(event: Event) {
  event.target?.dispatchEvent(new Event('change'));
}

class SearchHitCount {
  private readonly label = document.createElement('span');
  private pendingFrame = 0;

  constructor(private readonly view: EditorView) {
    this.label.className = 'cm-search-hit-count';
    this.label.setAttribute('aria-live', 'polite');
    this.sync();
  }

  update(update: ViewUpdate) {
    if (!searchPanelOpen(update.state)) {
      this.detach();
      return;
    }
    if (searchCountNeedsUpdate(update)) this.sync();
  }

  destroy() {
    cancelAnimationFrame(this.pendingFrame);
    this.detach();
  }

  detach() {
    this.label.remove();
  }

  /** Puts the label before the panel's close button; false while the panel is not drawn. */
  ensureAttached(): boolean {
    const panel = this.view.dom.querySelector('.cm-panel.cm-search');
    const close = panel?.querySelector('[name="close"]');
    if (!panel || !close) return false;
    if (this.label.parentNode !== panel) {
      panel.insertBefore(this.label, close);
      panel.querySelector('[name="search"]')?.addEventListener('input', commitOnInput);
    }
    return true;
  }

  sync() {
    const { state } = this.view;
    if (!searchPanelOpen(state)) return;
    if (!this.ensureAttached()) {
      // The panel is drawn after this update; count once it is there.
      cancelAnimationFrame(this.pendingFrame);
      this.pendingFrame = requestAnimationFrame(() => {
        if (this.view.dom.querySelector('.cm-panel.cm-search')) this.sync();
      });
      return;
    }
    const query = getSearchQuery(state);
    if (!query.valid || query.search === '') {
      this.label.textContent = '';
      this.label.hidden = true;
      return;
    }
    this.label.hidden = false;
    this.label.textContent = searchHitCountText(countSearchMatches(state));
  }
}

export const searchHitCountPlugin = ViewPlugin.fromClass(SearchHitCount);
