import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppShell } from './AppShell';
import { isDesktopHost } from './host/ipc';
import {
  loadApp,
  loadDialog,
  loadDpi,
  loadFs,
  loadImage,
  loadMenu,
  loadWindow,
} from './host/services';
import { applyColorScheme } from './settings/colorScheme';
import { loadAppSettings } from './settings/settings';
import './styles.css';

// Before anything is drawn, so the first frame already has the user's colours.
applyColorScheme(loadAppSettings().colorScheme);

const root = document.getElementById('root');
if (!root) throw new Error('index.html lacks #root');

createRoot(root).render(
  <StrictMode>
    <AppShell />
  </StrictMode>,
);

// The shell serves its service modules from memory: fetching them once the
// page stands spares the first menu or dialog the wait, without delaying the
// first paint. A plain browser has no use for them.
if (isDesktopHost()) {
  Promise.all([
    loadApp(),
    loadDialog(),
    loadFs(),
    loadMenu(),
    loadWindow(),
    loadImage(),
    loadDpi(),
  ]).catch((error: unknown) => console.error('host services:', error));
}
