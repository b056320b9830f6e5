// Notebook files as the page reads and writes them: plain UTF-8 text, no
// header, no byte-order mark written. Every call goes through the shell's
// dialog and file services; outside the desktop shell there are no files.

import { isDesktopHost } from '../host/ipc';
import { loadDialog, loadFs } from '../host/services';
import type { DialogFilter } from '../host/dialog';

export const notebookFileFilters: DialogFilter[] = [
  { name: 'Quorvell notebook', extensions: ['quor'] },
];

const notebookExtension = '.quor';

export interface OpenedNotebook {
  /** As the shell gave it. */
  path: string;
  /** The whole file, decoded. */
  text: string;
}

export interface SaveNotebookOptions {
  /** The tab's file, if it has one. */
  path?: string;
  text: string;
  /** Ask for the target even when `path` is set. */
  forceDialog: boolean;
  /** What the save dialog starts with. */
  defaultPath: string;
}

/**
 * UTF-8 with a leading byte-order mark dropped and malformed sequences as
 * U+FFFD. Carriage returns stay: the editor turns them into line feeds, so a
 * file that had them shows as changed.
 */
export function decodeNotebookBytes(bytes: Uint8Array): string {
  return new TextDecoder('utf-8').decode(bytes);
}

/** UTF-8, without a byte-order mark. */
export function encodeNotebookText(text: string): Uint8Array {
  return new TextEncoder().encode(text);
}

/** The name the save dialog offers for a tab: its file, else its title as a notebook file name. */
export function defaultSavePath(tab: { title: string; filePath?: string }): string {
  if (tab.filePath) return tab.filePath;
  return tab.title.endsWith(notebookExtension) ? tab.title : tab.title + notebookExtension;
}

async function readNotebook(path: string): Promise<OpenedNotebook> {
  const { readFile } = await loadFs();
  return { path, text: decodeNotebookBytes(await readFile(path)) };
}

/** Asks for a notebook and reads it; null when cancelled or outside the shell. Failures are thrown. */
export async function openNotebookFile(): Promise<OpenedNotebook | null> {
  if (!isDesktopHost()) return null;
  const { open } = await loadDialog();
  const picked = await open({
    multiple: false,
    directory: false,
    filters: notebookFileFilters,
    title: 'Open notebook',
  });
  const path = Array.isArray(picked) ? picked[0] : picked;
  if (!path) return null;
  return readNotebook(path);
}

/** Reads the notebook at `path`; null outside the shell. Failures are thrown. */
export async function readNotebookFile(path: string): Promise<OpenedNotebook | null> {
  if (!isDesktopHost()) return null;
  return readNotebook(path);
}

/**
 * Writes the text to the tab's file, or to a file chosen in the save dialog
 * when there is none or `forceDialog` is set. Gives the path written; null
 * when cancelled or outside the shell. Failures are thrown.
 */
export async function saveNotebookFile(options: SaveNotebookOptions): Promise<string | null> {
  if (!isDesktopHost()) return null;
  let target = options.forceDialog ? '' : (options.path ?? '');
  if (!target) {
    const { save } = await loadDialog();
    // The chosen path is used as typed: no extension is added.
    const chosen = await save({
      filters: notebookFileFilters,
      defaultPath: options.defaultPath,
      title: 'Save notebook',
    });
    if (chosen === null) return null;
    target = chosen;
  }
  const { writeFile } = await loadFs();
  await writeFile(target, encodeNotebookText(options.text));
  return target;
}
