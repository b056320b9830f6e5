import { invoke } from './ipc';

/** The program's version, e.g. "0.2.3". */
export function getVersion(): Promise<string> {
  return invoke('app|version');
}
