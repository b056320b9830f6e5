// The open notebooks as records: tabs, recently closed tabs and the session
// that brings them all back at the next start. Plain data and functions, free
// of the DOM; storage is reached only through the Storage it is handed.

import { isPlainObject, type KeyValueStorage } from '../storage/storedValues';

export interface NotebookTab {
  /** A random UUID, made with the tab and never changed. */
  id: string;
  title: string;
  /** The tab's current text. */
  content: string;
  /** The text as made, opened or last saved; the tab is dirty when `content` differs. */
  baseline: string;
  /** Absent until the tab is opened from or saved to a file. */
  filePath?: string;
}

/** A closed tab kept for reopening: no id, no path. */
export interface ClosedTab {
  title: string;
  content: string;
  baseline: string;
}

export interface AppSession {
  /** In display order; never empty. */
  tabs: NotebookTab[];
  /** The tab shown in the editor; always one of `tabs`. */
  activeTabId: string;
  /** Newest first. */
  closedTabs: ClosedTab[];
}

export const sessionStorageKey = 'quorvell.appSession.v1';
export const maxClosedTabs = 20;
export const initialNotebookText = '';

// Lives as long as the page; never stored, so titles may repeat after a reload.
let untitledCounter = 0;

export function nextUntitledTitle(): string {
  untitledCounter += 1;
  return untitledCounter === 1 ? 'Untitled' : `Untitled ${untitledCounter}`;
}

export function isTabDirty(tab: Pick<NotebookTab, 'content' | 'baseline'>): boolean {
  return tab.content !== tab.baseline;
}

/** Whether the tab has a file; an empty path counts as none. */
export function hasFilePath(tab: NotebookTab): tab is NotebookTab & { filePath: string } {
  return typeof tab.filePath === 'string' && tab.filePath !== '';
}

/** A random version-4 UUID, as every tab gets. */
function newTabId(): string {
  return crypto.randomUUID();
}

export function createTab(text: string, title?: string): NotebookTab {
  return {
    id: newTabId(),
    title: title ?? nextUntitledTitle(),
    content: text,
    baseline: text,
  };
}

export function createFileTab(path: string, text: string, title: string): NotebookTab {
  return { id: newTabId(), title, content: text, baseline: text, filePath: path };
}

/** The file name part of a path, either kind of slash; '' for a path ending in one. */
export function baseName(path: string): string {
  const slashed = path.replaceAll('\\', '/');
  return slashed.slice(slashed.lastIndexOf('/') + 1);
}

/**
 * A title from the text's first line: without leading white space and one
 * leading "//". Null when nothing is left. String.trimStart removes exactly
 * the white space wanted here (the Unicode space separators, tab, vertical
 * tab, form feed, byte-order mark and the line terminators).
 */
export function titleFromFirstLine(text: string): string | null {
  const end = text.indexOf('\n');
  let line = end === -1 ? text : text.slice(0, end > 0 && text[end - 1] === '\r' ? end - 1 : end);
  line = line.trimStart();
  if (line.startsWith('//')) line = line.slice(2).trimStart();
  return line === '' ? null : line;
}

/** A clean copy without a path, titled after its source. */
export function duplicateTab(source: Pick<NotebookTab, 'title' | 'content'>): NotebookTab {
  return createTab(source.content, `${source.title} copy`);
}

/** A reopened tab is clean: the closed tab's baseline is not used. */
export function reopenClosedTab(closed: ClosedTab): NotebookTab {
  return createTab(closed.content, closed.title);
}

export function toClosedTab(tab: NotebookTab): ClosedTab {
  return { title: tab.title, content: tab.content, baseline: tab.baseline };
}

export function pushClosedTab(list: readonly ClosedTab[], closed: ClosedTab): ClosedTab[] {
  return [closed, ...list].slice(0, maxClosedTabs);
}

export function parseTab(value: unknown): NotebookTab | null {
  if (!isPlainObject(value)) return null;
  const { id, title, content, baseline, filePath } = value;
  if (
    typeof id !== 'string' ||
    typeof title !== 'string' ||
    typeof content !== 'string' ||
    typeof baseline !== 'string'
  ) {
    return null;
  }
  if (filePath === undefined) return { id, title, content, baseline };
  return typeof filePath === 'string' ? { id, title, content, baseline, filePath } : null;
}

export function parseClosedTab(value: unknown): ClosedTab | null {
  if (!isPlainObject(value)) return null;
  const { title, content, baseline } = value;
  if (typeof title !== 'string' || typeof content !== 'string' || typeof baseline !== 'string') {
    return null;
  }
  return { title, content, baseline };
}

/**
 * A tab whose id repeats an earlier tab's gets a new one: the page finds,
 * shows and closes tabs by id, so a second tab with the same id could never
 * be reached. The first tab keeps it, and with it the shown tab's id.
 */
function withUniqueIds(tabs: readonly NotebookTab[]): NotebookTab[] {
  const seen = new Set<string>();
  return tabs.map((tab) => {
    if (!seen.has(tab.id)) {
      seen.add(tab.id);
      return tab;
    }
    return { ...tab, id: newTabId() };
  });
}

export function freshSession(text: string): AppSession {
  const tab = createTab(text);
  return { tabs: [tab], activeTabId: tab.id, closedTabs: [] };
}

/** The stored session, cleaned; a fresh one whenever it cannot be used. */
export function loadSession(text: string, storage?: KeyValueStorage): AppSession {
  let stored: unknown;
  try {
    const raw = (storage ?? localStorage).getItem(sessionStorageKey);
    if (!raw) return freshSession(text);
    stored = JSON.parse(raw);
  } catch {
    return freshSession(text);
  }
  if (!isPlainObject(stored)) return freshSession(text);
  const { tabs, activeTabId, closedTabs } = stored;
  if (!Array.isArray(tabs) || typeof activeTabId !== 'string') return freshSession(text);

  const kept = withUniqueIds(tabs.map(parseTab).filter((tab) => tab !== null));
  const [first] = kept;
  if (!first) return freshSession(text);
  return {
    tabs: kept,
    activeTabId: kept.some((tab) => tab.id === activeTabId) ? activeTabId : first.id,
    // Not cut to the limit here: the next close does that.
    closedTabs: Array.isArray(closedTabs)
      ? closedTabs.map(parseClosedTab).filter((closed) => closed !== null)
      : [],
  };
}

// The JSON text of each record, kept while the record lives. Records are
// never changed in place (a change makes a new one), so the session written
// after a keystroke encodes only the tab that changed.
const recordJson = new WeakMap<NotebookTab | ClosedTab, string>();

function jsonOf(record: NotebookTab | ClosedTab): string {
  let text = recordJson.get(record);
  if (text === undefined) {
    text = JSON.stringify(record);
    recordJson.set(record, text);
  }
  return text;
}

/** The stored form: JSON.stringify of the session, keys in their order. */
export function sessionJson(session: AppSession): string {
  const tabs = session.tabs.map(jsonOf).join(',');
  const closedTabs = session.closedTabs.map(jsonOf).join(',');
  return `{"tabs":[${tabs}],"activeTabId":${JSON.stringify(session.activeTabId)},"closedTabs":[${closedTabs}]}`;
}

/** Replaces the stored session. Throws what the storage throws (full, switched off). */
export function saveSession(session: AppSession, storage?: KeyValueStorage): void {
  (storage ?? localStorage).setItem(sessionStorageKey, sessionJson(session));
}
