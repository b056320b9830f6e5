import { invoke } from './ipc';

/** Starts the program again and ends this process; never resolves in the shell. */
export async function relaunch(): Promise<void> {
  await invoke<null>('process|restart');
}
