// What every stored record of the page shares: the storage calls it is read
// and written through, and the first check of what JSON.parse gives back.

/** The storage calls the session and settings use; `localStorage` in the page. */
export type KeyValueStorage = Pick<Storage, 'getItem' | 'setItem'>;

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}
