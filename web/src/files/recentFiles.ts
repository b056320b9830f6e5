// The recently used notebook files, newest first, kept in local storage as
// the JSON text of the list. Paths are kept exactly as the shell gave them.

export const recentFilesStorageKey = 'quorvell.recentFiles.v1';
export const maxRecentFiles = 10;

export function isValidRecentPath(value: unknown): value is string {
  return typeof value === 'string' && value.trim() !== '';
}

/** The valid paths of `value` in order, each once, at most `maxRecentFiles`. */
export function sanitizeRecentFiles(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const kept: string[] = [];
  for (const entry of value) {
    if (kept.length === maxRecentFiles) break;
    if (isValidRecentPath(entry) && !kept.includes(entry)) kept.push(entry);
  }
  return kept;
}

/**
 * The stored list. A stored value that holds no path at all (but is not
 * null) is replaced by an empty list; one that only needed cleaning is left
 * as it is until the next change. Unreadable storage gives the empty list.
 */
export function loadRecentFiles(): string[] {
  try {
    const stored = localStorage.getItem(recentFilesStorageKey);
    if (!stored) return [];
    const parsed: unknown = JSON.parse(stored);
    const list = sanitizeRecentFiles(parsed);
    if (list.length === 0 && parsed !== null) localStorage.setItem(recentFilesStorageKey, '[]');
    return list;
  } catch {
    return [];
  }
}

/**
 * A failed write (storage full or switched off) costs only the stored copy:
 * the list the page holds is still right, and the open or save that changed
 * it has succeeded.
 */
export function saveRecentFiles(list: readonly string[]): void {
  try {
    localStorage.setItem(recentFilesStorageKey, JSON.stringify(list));
  } catch (error) {
    console.error('recent files not stored:', error);
  }
}

/** `path` first, without repeats, cut to the maximum; stored. An invalid path changes nothing. */
export function addRecentFile(list: readonly string[], path: unknown): readonly string[] {
  if (!isValidRecentPath(path)) return list;
  const next = [path, ...list.filter((entry) => entry !== path)].slice(0, maxRecentFiles);
  saveRecentFiles(next);
  return next;
}

/** The list without `path`; stored, and always a new list, so the menu is rebuilt. */
export function removeRecentFile(list: readonly string[], path: string): readonly string[] {
  const next = list.filter((entry) => entry !== path);
  saveRecentFiles(next);
  return next;
}
