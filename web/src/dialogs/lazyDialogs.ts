// The boxes and the update flow are not on screen at start: their code comes
// in chunks of its own, so the first render parses only what it shows. The
// page renders the boxes (closed) once its first frame is painted, which
// fetches their chunks then, so a box asked for later opens at once.

import { lazy } from 'react';
import type { CheckForUpdatesOptions } from '../update/checkForUpdates';

export const SettingsDialog = lazy(async () => ({
  default: (await import('../settings/SettingsDialog')).SettingsDialog,
}));
export const HelpDialog = lazy(async () => ({
  default: (await import('./HelpDialog')).HelpDialog,
}));
export const AboutDialog = lazy(async () => ({
  default: (await import('./AboutDialog')).AboutDialog,
}));

/** Fetches the update flow on its first use and runs it. */
export function checkForUpdates(options: CheckForUpdatesOptions): void {
  import('../update/checkForUpdates')
    .then((flow) => flow.checkForUpdates(options))
    .catch((error: unknown) => console.error('update check:', error));
}
