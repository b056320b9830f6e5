// Keeps the shell's menu bar: built after the first render and again after
// every change of the recent files. Its items call the handlers of the latest
// render through references, so nothing else rebuilds it.

import { useEffect, useLayoutEffect, useRef } from 'react';
import { buildAppMenu, type MenuAction } from './appMenu';
import type { FileOperations } from './useNotebookFiles';

export interface AppMenuHandlers {
  openAbout: MenuAction;
  openSettings: MenuAction;
  openHelp: MenuAction;
  checkForUpdates: MenuAction;
}

export function useAppMenu(
  handlers: AppMenuHandlers,
  files: FileOperations,
  recentFiles: readonly string[],
): void {
  const openAboutRef = useRef(handlers.openAbout);
  const openSettingsRef = useRef(handlers.openSettings);
  const openHelpRef = useRef(handlers.openHelp);
  const checkForUpdatesRef = useRef(handlers.checkForUpdates);
  const openFileRef = useRef(files.openFile);
  const openRecentByPathRef = useRef(files.openRecentByPath);
  const getRecentFilesRef = useRef(() => recentFiles);
  const saveFileRef = useRef(files.saveFile);
  const saveAsFileRef = useRef(files.saveAsFile);
  useLayoutEffect(() => {
    openAboutRef.current = handlers.openAbout;
    openSettingsRef.current = handlers.openSettings;
    openHelpRef.current = handlers.openHelp;
    checkForUpdatesRef.current = handlers.checkForUpdates;
    openFileRef.current = files.openFile;
    openRecentByPathRef.current = files.openRecentByPath;
    getRecentFilesRef.current = () => recentFiles;
    saveFileRef.current = files.saveFile;
    saveAsFileRef.current = files.saveAsFile;
  });

  // One build at a time: each starts when the one before has installed its
  // menu (or failed), so an older list can never be installed last.
  const lastBuild = useRef<Promise<void>>(Promise.resolve());
  useEffect(() => {
    lastBuild.current = lastBuild.current.then(() =>
      buildAppMenu(openAboutRef, openSettingsRef, openHelpRef, checkForUpdatesRef, {
        openFileRef,
        openRecentByPathRef,
        getRecentFilesRef,
        saveFileRef,
        saveAsFileRef,
      }).catch((error: unknown) => console.error('native app menu:', error)),
    );
  }, [recentFiles]);
}
