import { mainWindowLabel } from './ipc';

/** The page's window, known to the shell by its label. */
export class HostWindow {
  constructor(readonly label: string) {}
}

/** The page lives in exactly one window. */
export function getCurrentWindow(): HostWindow {
  return new HostWindow(mainWindowLabel);
}
