// What each tab operation does to the session, as pure functions. `liveText`
// is the editor's text, which belongs to the shown tab, or null while there is
// no editor. An operation that changes nothing gives back the same session.

import {
  type AppSession,
  baseName,
  createFileTab,
  createTab,
  duplicateTab,
  hasFilePath,
  initialNotebookText,
  type NotebookTab,
  pushClosedTab,
  reopenClosedTab,
  titleFromFirstLine,
  toClosedTab,
} from './session';

/** The tab's text: the editor's for the shown tab, else its `content`. */
export function textOf(session: AppSession, tab: NotebookTab, liveText: string | null): string {
  return tab.id === session.activeTabId && liveText !== null ? liveText : tab.content;
}

/** The tab with that id takes the editor's text as `content`; its title stays. */
export function syncTab(session: AppSession, id: string, liveText: string | null): AppSession {
  if (liveText === null) return session;
  const index = session.tabs.findIndex((tab) => tab.id === id);
  const tab = session.tabs[index];
  if (!tab || tab.content === liveText) return session;
  return { ...session, tabs: session.tabs.with(index, { ...tab, content: liveText }) };
}

/** The session as stored: the shown tab with the editor's text. */
export function sessionSnapshot(session: AppSession, liveText: string | null): AppSession {
  return syncTab(session, session.activeTabId, liveText);
}

function showNew(session: AppSession, tab: NotebookTab, liveText: string | null): AppSession {
  const synced = syncTab(session, session.activeTabId, liveText);
  return { ...synced, tabs: [...synced.tabs, tab], activeTabId: tab.id };
}

export function selectTab(session: AppSession, id: string, liveText: string | null): AppSession {
  if (id === session.activeTabId || !session.tabs.some((tab) => tab.id === id)) return session;
  return { ...syncTab(session, session.activeTabId, liveText), activeTabId: id };
}

export function newTab(session: AppSession, liveText: string | null): AppSession {
  return showNew(session, createTab(initialNotebookText), liveText);
}

/** The newest closed tab comes back at the end of the list, not at its old place. */
export function reopenLastClosedTab(session: AppSession, liveText: string | null): AppSession {
  const [newest, ...older] = session.closedTabs;
  if (!newest) return session;
  return { ...showNew(session, reopenClosedTab(newest), liveText), closedTabs: older };
}

/** A file already open elsewhere gets a second tab. */
export function addFileTab(
  session: AppSession,
  path: string,
  text: string,
  liveText: string | null,
): AppSession {
  return showNew(session, createFileTab(path, text, baseName(path)), liveText);
}

/** The tab was written to `path`: it is clean, and named after the file. */
export function tabSaved(session: AppSession, id: string, path: string, text: string): AppSession {
  const index = session.tabs.findIndex((tab) => tab.id === id);
  const tab = session.tabs[index];
  if (!tab) return session;
  const saved = { ...tab, title: baseName(path), content: text, baseline: text, filePath: path };
  return { ...session, tabs: session.tabs.with(index, saved) };
}

/**
 * Closes a tab without asking: it joins the closed tabs with its current
 * text. Closing the shown tab shows the one before it (the new first when it
 * was the first); closing the last one leaves a new empty tab.
 */
export function closeTab(session: AppSession, id: string, liveText: string | null): AppSession {
  const index = session.tabs.findIndex((tab) => tab.id === id);
  const tab = session.tabs[index];
  if (!tab) return session;
  const closedTabs = pushClosedTab(session.closedTabs, {
    ...toClosedTab(tab),
    content: textOf(session, tab, liveText),
  });
  const tabs = session.tabs.toSpliced(index, 1);
  const [first] = tabs;
  if (!first) {
    const replacement = createTab(initialNotebookText);
    return { tabs: [replacement], activeTabId: replacement.id, closedTabs };
  }
  const activeTabId =
    id === session.activeTabId ? (tabs[index - 1] ?? first).id : session.activeTabId;
  return { tabs, activeTabId, closedTabs };
}

/**
 * Moves the tab at `from` so that it lands just before the tab that was at
 * `to` (the one it was dropped on). Indices that name no tab are ignored: a
 * drop may carry any number dragged in from outside the page.
 */
export function reorderTabs(session: AppSession, from: number, to: number): AppSession {
  const isIndex = (i: number) => Number.isInteger(i) && i >= 0 && i < session.tabs.length;
  if (!isIndex(from) || !isIndex(to) || from === to) return session;
  const moved = session.tabs[from]!;
  const rest = session.tabs.toSpliced(from, 1);
  return { ...session, tabs: rest.toSpliced(from < to ? to - 1 : to, 0, moved) };
}

/** A clean copy right after the tab, shown; the source is left as it is. */
export function insertDuplicateTab(
  session: AppSession,
  id: string,
  liveText: string | null,
): AppSession {
  const index = session.tabs.findIndex((tab) => tab.id === id);
  const tab = session.tabs[index];
  if (!tab) return session;
  const copy = duplicateTab({ title: tab.title, content: textOf(session, tab, liveText) });
  return { ...session, tabs: session.tabs.toSpliced(index + 1, 0, copy), activeTabId: copy.id };
}

/** The editor's text changed: the shown tab takes it, and a tab without a file its first line as title. */
export function documentChanged(session: AppSession, text: string): AppSession {
  const index = session.tabs.findIndex((tab) => tab.id === session.activeTabId);
  const tab = session.tabs[index];
  if (!tab) return session;
  const title = hasFilePath(tab) ? tab.title : (titleFromFirstLine(text) ?? tab.title);
  if (tab.content === text && tab.title === title) return session;
  return { ...session, tabs: session.tabs.with(index, { ...tab, title, content: text }) };
}

/** Only the `count` newest closed tabs are kept: the others could not be stored. */
export function keepNewestClosedTabs(session: AppSession, count: number): AppSession {
  if (session.closedTabs.length <= count) return session;
  return { ...session, closedTabs: session.closedTabs.slice(0, count) };
}
