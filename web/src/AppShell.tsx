// The page's root: the tabs over the one editor, the evaluation banner of the
// shown tab, the file-path notice, the dialogs, the page's own keys and the
// session written after every change.

import { Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { afterFirstPaint } from './afterFirstPaint';
import { setEditorFocus } from './dialogs/focusReturn';
import { AboutDialog, checkForUpdates, HelpDialog, SettingsDialog } from './dialogs/lazyDialogs';
import { useAppMenu } from './files/appMenu';
import { useNotebookFiles } from './files/useNotebookFiles';
import { type NotebookPaneHandle, NotebookPane } from './editor/NotebookPane';
import type { NotebookEvaluationDto } from './editor/notebookTypes';
import { useGlobalKeys } from './globalKeys';
import { isDesktopHost } from './host/ipc';
import { preloadServices } from './host/services';
import type { PageCommands } from './pageCommands';
import { useColorSchemeWatcher } from './settings/colorScheme';
import {
  type AppSettings,
  loadAppSettings,
  normalizeResultFormat,
  saveAppSettings,
} from './settings/settings';
import { hasFilePath } from './tabs/session';
import { TabBar } from './tabs/TabBar';
import { useTabSession } from './tabs/useTabSession';

/** How long the file-path notice stays. */
export const filePathNoticeMs = 6000;

export function AppShell() {
  const paneRef = useRef<NotebookPaneHandle>(null);
  const [session, tabs] = useTabSession(paneRef);
  const { persistSession, persistSessionAfterPaint, flushSessionWrite } = tabs;
  const [recentFiles, files] = useNotebookFiles(tabs);
  const [settings, setSettings] = useState(loadAppSettings);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);
  const [firstPaintDone, setFirstPaintDone] = useState(false);
  const [filePathNotice, setFilePathNotice] = useState<string | null>(null);
  // The last failure of each tab's evaluation, or null after a success.
  const [evaluationErrors, setEvaluationErrors] = useState<ReadonlyMap<string, string | null>>(
    () => new Map(),
  );

  // The shell serves the service modules and the boxes from memory: fetching
  // them once the first frame is painted spares the first menu or box the
  // wait without delaying that frame. A plain browser has no services.
  useEffect(
    () =>
      afterFirstPaint(() => {
        setFirstPaintDone(true);
        if (isDesktopHost()) preloadServices();
      }),
    [],
  );

  // Typing goes to the text from the start, and back to it when a box closes.
  useEffect(() => {
    const focusEditor = () => paneRef.current?.focus();
    focusEditor();
    return setEditorFocus(focusEditor);
  }, []);

  const shownTab = session.tabs.find((tab) => tab.id === session.activeTabId)!;
  const shownError = evaluationErrors.get(shownTab.id);

  // Stored under the tab whose text the editor holds: the pane drops every
  // answer that arrives after the text was replaced.
  const handleEvaluation = useCallback(
    (_reply: NotebookEvaluationDto | null, error: string | null) => {
      const tabId = tabs.tabInEditor.current;
      setEvaluationErrors((errors) => new Map(errors).set(tabId, error));
    },
    [tabs.tabInEditor],
  );

  const closeTab = useCallback(
    async (id: string) => {
      if (!(await tabs.closeTab(id))) return;
      setEvaluationErrors((errors) => {
        const left = new Map(errors);
        left.delete(id);
        return left;
      });
    },
    [tabs],
  );

  const showFilePath = (tabId: string) => {
    const tab = session.tabs.find((t) => t.id === tabId);
    if (tab && hasFilePath(tab)) setFilePathNotice(tab.filePath);
  };

  // Showing the same path again keeps the timer that is running.
  useEffect(() => {
    if (filePathNotice === null) return;
    const timer = setTimeout(() => setFilePathNotice(null), filePathNoticeMs);
    return () => clearTimeout(timer);
  }, [filePathNotice]);

  function applySettings(saved: AppSettings) {
    const resultFormat = normalizeResultFormat(saved.resultFormat);
    // A failed write throws before anything is put in force.
    saveAppSettings({ ...saved, resultFormat });
    setSettings({ ...saved, resultFormat });
  }

  // What each page key, menu-bar item and tab-bar button runs.
  const shownTabId = session.activeTabId;
  const commands: PageCommands = {
    newTab: tabs.newTab,
    closeTab: () => void closeTab(shownTabId),
    reopenClosedTab: tabs.reopenLastClosedTab,
    openSettings: () => setSettingsOpen(true),
    openHelp: () => setHelpOpen(true),
    openAbout: () => setAboutOpen(true),
    // The session is stored before an update is installed and the program restarts.
    checkForUpdates: () => checkForUpdates({ beforeInstall: persistSession }),
    openFile: () => void files.openFile(),
    saveFile: () => void files.saveFile(),
    saveAsFile: () => void files.saveAsFile(),
  };
  useGlobalKeys(commands);

  useColorSchemeWatcher(settings.colorScheme);

  // Once, after the first render and before the session is written, with the
  // settings the page started with.
  const startupCheckDone = useRef(false);
  const checkUpdatesAtStart = settings.checkUpdatesOnStartup;
  useEffect(() => {
    if (startupCheckDone.current) return;
    startupCheckDone.current = true;
    if (isDesktopHost() && checkUpdatesAtStart) {
      checkForUpdates({ beforeInstall: persistSession, silentIfLatest: true });
    }
  }, [checkUpdatesAtStart, persistSession]);

  useAppMenu(commands, files.openRecentByPath, recentFiles);

  // Every change is written, right after its frame is painted.
  useEffect(() => {
    persistSessionAfterPaint();
  }, [persistSessionAfterPaint, session]);

  // A page that goes out of sight may paint no more frames: what waits is written then.
  useEffect(() => {
    const flushWhenHidden = () => {
      if (document.visibilityState === 'hidden') flushSessionWrite();
    };
    window.addEventListener('beforeunload', persistSession);
    document.addEventListener('visibilitychange', flushWhenHidden);
    return () => {
      window.removeEventListener('beforeunload', persistSession);
      document.removeEventListener('visibilitychange', flushWhenHidden);
    };
  }, [persistSession, flushSessionWrite]);

  const desktopHost = isDesktopHost();
  return (
    <div className="appShell">
      {(firstPaintDone || settingsOpen || helpOpen || aboutOpen) && (
        <Suspense fallback={null}>
          <SettingsDialog
            open={settingsOpen}
            appliedFormat={settings.resultFormat}
            appliedSmartCopyAsDefault={settings.smartCopyAsDefault}
            appliedColorScheme={settings.colorScheme}
            appliedCheckUpdatesOnStartup={settings.checkUpdatesOnStartup}
            onClose={() => setSettingsOpen(false)}
            onSave={applySettings}
            onCheckForUpdates={desktopHost ? commands.checkForUpdates : undefined}
          />
          <HelpDialog open={helpOpen} onClose={() => setHelpOpen(false)} />
          <AboutDialog open={aboutOpen} onClose={() => setAboutOpen(false)} />
        </Suspense>
      )}
      <main className="notebookMain">
        <section className="editorPane" aria-label="Notebook">
          <TabBar
            tabs={session.tabs}
            activeTabId={session.activeTabId}
            onSelect={tabs.selectTab}
            onClose={(id) => void closeTab(id)}
            onReorder={tabs.reorderTabs}
            onNewTab={commands.newTab}
            onDuplicateTab={tabs.insertDuplicateTab}
            onSaveTab={(id) => void files.saveTab(id, false)}
            onSaveAsTab={(id) => void files.saveTab(id, true)}
            onShowFilePath={showFilePath}
            onReopenClosedTab={commands.reopenClosedTab}
            canReopenClosed={session.closedTabs.length > 0}
            onOpenSettings={commands.openSettings}
            onOpenHelp={commands.openHelp}
            fileIoEnabled={desktopHost}
            nativeContextMenus={desktopHost}
          />
          {shownError && (
            <div className="notebookGlobalError" role="alert">
              <pre className="notebookGlobalErrorPre">{shownError}</pre>
            </div>
          )}
          {filePathNotice !== null && (
            <div className="notebookFilePathNotice" role="status" aria-live="polite">
              <span className="notebookFilePathNoticeLabel">Path:</span>{' '}
              <code className="notebookFilePathNoticeCode">{filePathNotice}</code>
            </div>
          )}
          <NotebookPane
            ref={paneRef}
            initialDocument={shownTab.content}
            resultFormat={settings.resultFormat}
            smartCopyAsDefault={settings.smartCopyAsDefault}
            nativeContextMenus={desktopHost}
            onEvaluation={handleEvaluation}
            onDocumentChange={tabs.handleDocumentChange}
          />
        </section>
      </main>
    </div>
  );
}
