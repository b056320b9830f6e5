// Opening and saving notebooks in tabs, and the recent files they leave
// behind. Every failure ends in the shell's error box under the operation's
// title, and leaves the tabs as they were.

import { useRef, useState } from 'react';
import type { TabOperations } from '../tabs/useTabSession';
import { showErrorDialog } from './errorDialog';
import {
  defaultSavePath,
  openNotebookFile,
  readNotebookFile,
  saveNotebookFile,
} from './notebookFile';
import { addRecentFile, loadRecentFiles, removeRecentFile } from './recentFiles';

export interface FileOperations {
  openFile: () => Promise<void>;
  openRecentByPath: (path: string) => Promise<void>;
  saveTab: (id: string, forceDialog: boolean) => Promise<void>;
  /** The shown tab, through the dialog only when it has no file. */
  saveFile: () => Promise<void>;
  /** The shown tab, always through the dialog. */
  saveAsFile: () => Promise<void>;
}

/** The recent files (a new list after every change) and the file operations, the same for the page's life. */
export function useNotebookFiles(tabs: TabOperations): [readonly string[], FileOperations] {
  const [recentFiles, setRecentFiles] = useState<readonly string[]>(loadRecentFiles);
  const latestRecent = useRef(recentFiles);

  const [operations] = useState((): FileOperations => {
    // Stored at once by the list functions; the state follows for the menu.
    const changeRecent = (change: (list: readonly string[]) => readonly string[]) => {
      latestRecent.current = change(latestRecent.current);
      setRecentFiles(latestRecent.current);
    };

    const saveTab = async (id: string, forceDialog: boolean) => {
      // The snapshot holds the editor's live text for the shown tab.
      const snapshot = tabs.sessionSnapshot();
      const tab = snapshot.tabs.find((t) => t.id === id);
      if (!tab) return;
      if (id === snapshot.activeTabId) tabs.syncActiveTab();
      const text = tab.content;
      try {
        const path = await saveNotebookFile({
          path: tab.filePath,
          text,
          forceDialog,
          defaultPath: defaultSavePath(tab),
        });
        if (path === null) return;
        tabs.tabSaved(id, path, text);
        changeRecent((list) => addRecentFile(list, path));
      } catch (error) {
        await showErrorDialog(error, 'Save failed');
      }
    };

    return {
      openFile: async () => {
        tabs.syncActiveTab();
        try {
          const opened = await openNotebookFile();
          if (!opened) return;
          tabs.addFileTab(opened.path, opened.text);
          changeRecent((list) => addRecentFile(list, opened.path));
        } catch (error) {
          await showErrorDialog(error, 'Open failed');
        }
      },
      openRecentByPath: async (path: string) => {
        tabs.syncActiveTab();
        try {
          const opened = await readNotebookFile(path);
          if (!opened) return;
          tabs.addFileTab(opened.path, opened.text);
          changeRecent((list) => addRecentFile(list, opened.path));
        } catch (error) {
          // Gone from the list (and the menu) before the box tells why.
          changeRecent((list) => removeRecentFile(list, path));
          await showErrorDialog(error, 'Open recent failed');
        }
      },
      saveTab,
      saveFile: () => saveTab(tabs.sessionSnapshot().activeTabId, false),
      saveAsFile: () => saveTab(tabs.sessionSnapshot().activeTabId, true),
    };
  });

  return [recentFiles, operations];
}
