import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { AppShell } from './AppShell';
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
