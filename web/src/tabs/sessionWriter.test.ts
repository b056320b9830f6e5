import { expect, it } from 'vitest';
import { freshSession, type KeyValueStorage, sessionStorageKey } from './session';
import { createSessionWriter } from './sessionWriter';

it('tells of a failed write once, until a write succeeds again', () => {
  const stored = new Map<string, string>();
  let full = true;
  const storage: KeyValueStorage = {
    getItem: (key) => stored.get(key) ?? null,
    setItem: (key, text) => {
      if (full) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      stored.set(key, text);
    },
  };
  const told: string[] = [];
  const write = createSessionWriter((message) => told.push(message), storage);
  const session = freshSession('1 + 1');

  write(session);
  write(session);
  expect(told).toEqual([
    'The open notebooks could not be stored for the next start: The quota has been exceeded.\n\n' +
      'Save the notebooks you want to keep as files.',
  ]);

  full = false;
  write(session);
  expect(JSON.parse(stored.get(sessionStorageKey)!)).toEqual(session);
  full = true;
  write(session);
  expect(told).toHaveLength(2);
});
