// The tabs of `AppShell`: the session as state, the tab operations, and the
// editor following the shown tab. Operations read the latest session through
// a reference, so a handler made in an earlier render, or one that resumes
// after a question, never acts on an old list.

import { type RefObject, useLayoutEffect, useRef, useState } from 'react';
import type { NotebookPaneHandle } from '../editor/NotebookPane';
import { confirmCloseUnsaved } from './confirmCloseUnsaved';
import { type AppSession, initialNotebookText, loadSession } from './session';
import { afterPaint, createSessionWriter } from './sessionWriter';
import * as ops from './tabOperations';

/** The operations on the tabs; the same object for the life of the page. */
export interface TabOperations {
  /** The tab whose text the editor holds: the shown tab, once the editor has caught up. */
  tabInEditor: RefObject<string>;
  selectTab: (id: string) => void;
  newTab: () => void;
  reopenLastClosedTab: () => void;
  addFileTab: (path: string, text: string) => void;
  /** The shown tab takes the editor's text as its content. */
  syncActiveTab: () => void;
  /** The tab was written to `path` with `text`. */
  tabSaved: (id: string, path: string, text: string) => void;
  /** Asks first when the tab is dirty; resolves true when the tab was closed. */
  closeTab: (id: string) => Promise<boolean>;
  reorderTabs: (from: number, to: number) => void;
  insertDuplicateTab: (id: string) => void;
  handleDocumentChange: (text: string) => void;
  sessionSnapshot: () => AppSession;
  persistSession: () => void;
  /** `persistSession` once the change just made is painted. */
  persistSessionAfterPaint: () => void;
  /** Runs the write that `persistSessionAfterPaint` left waiting, if any. */
  flushSessionWrite: () => void;
}

export function useTabSession(
  pane: RefObject<NotebookPaneHandle | null>,
): [AppSession, TabOperations] {
  const [session, setSession] = useState(() => loadSession(initialNotebookText));
  const latest = useRef(session);
  const tabInEditor = useRef(session.activeTabId);
  const [writeSession] = useState(() => createSessionWriter());

  // The editor shows the new tab before the browser paints. The first render
  // needs nothing: the editor is made with the shown tab's text.
  useLayoutEffect(() => {
    const previous = tabInEditor.current;
    if (session.activeTabId === previous) return;
    tabInEditor.current = session.activeTabId;
    const shown = session.tabs.find((tab) => tab.id === session.activeTabId)!;
    const hidden = session.tabs.some((tab) => tab.id === previous) ? previous : null;
    pane.current?.showDocument(shown.content, shown.id, hidden);
  }, [pane, session]);

  const [operations] = useState((): TabOperations => {
    const liveText = () => pane.current?.getDocument() ?? null;
    const update = (change: (current: AppSession) => AppSession) => {
      const next = change(latest.current);
      if (next === latest.current) return;
      latest.current = next;
      setSession(next);
    };
    const sessionSnapshot = () => ops.sessionSnapshot(latest.current, liveText());
    const persistSession = () => {
      const stored = writeSession(sessionSnapshot());
      // Reopening offers no closed tab that the next start would not bring back.
      if (stored !== null) update((s) => ops.keepNewestClosedTabs(s, stored));
    };
    const painted = afterPaint(persistSession);
    return {
      tabInEditor,
      selectTab: (id: string) => update((s) => ops.selectTab(s, id, liveText())),
      newTab: () => update((s) => ops.newTab(s, liveText())),
      reopenLastClosedTab: () => update((s) => ops.reopenLastClosedTab(s, liveText())),
      addFileTab: (path: string, text: string) =>
        update((s) => ops.addFileTab(s, path, text, liveText())),
      syncActiveTab: () => update((s) => ops.syncTab(s, s.activeTabId, liveText())),
      tabSaved: (id: string, path: string, text: string) =>
        update((s) => ops.tabSaved(s, id, path, text)),
      closeTab: async (id: string) => {
        const asked = latest.current;
        const tab = asked.tabs.find((t) => t.id === id);
        if (!tab) return false;
        if (ops.textOf(asked, tab, liveText()) !== tab.baseline) {
          let close = false;
          try {
            close = await confirmCloseUnsaved(tab.title);
          } catch (error) {
            console.error('close tab:', error);
          }
          if (!close) return false;
        }
        // The list may have changed while the question was open.
        if (!latest.current.tabs.some((t) => t.id === id)) return false;
        update((s) => ops.closeTab(s, id, liveText()));
        pane.current?.forgetDocument(id);
        return true;
      },
      reorderTabs: (from: number, to: number) => update((s) => ops.reorderTabs(s, from, to)),
      insertDuplicateTab: (id: string) => update((s) => ops.insertDuplicateTab(s, id, liveText())),
      handleDocumentChange: (text: string) => update((s) => ops.documentChanged(s, text)),
      sessionSnapshot,
      persistSession,
      persistSessionAfterPaint: painted.schedule,
      flushSessionWrite: painted.flush,
    };
  });

  return [session, operations];
}
