import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { KeyValueStorage } from '../storage/storedValues';
import {
  type AppSession,
  type ClosedTab,
  freshSession,
  sessionJson,
  sessionStorageKey,
} from './session';
import { afterPaint, createSessionWriter } from './sessionWriter';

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

describe('a session larger than the storage', () => {
  /** Refuses, as the page's storage does, a write that makes it hold more than `limit` characters. */
  function storageOf(limit: number) {
    const stored = new Map([[sessionStorageKey, 'before']]);
    let writes = 0;
    const storage: KeyValueStorage = {
      getItem: (key) => stored.get(key) ?? null,
      setItem: (key, text) => {
        writes += 1;
        if (key.length + text.length > limit) {
          throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        }
        stored.set(key, text);
      },
    };
    return { storage, stored: () => stored.get(sessionStorageKey), writes: () => writes };
  }

  // Newest first, each of its own length.
  const closedTabs: ClosedTab[] = Array.from({ length: 25 }, (_, i) => ({
    title: `C${i}`,
    content: 'x'.repeat(100 + 7 * i),
    baseline: '',
  }));
  const session: AppSession = { ...freshSession('open'), closedTabs };
  const withClosed = (count: number) => ({ ...session, closedTabs: closedTabs.slice(0, count) });
  const size = (count: number) => sessionStorageKey.length + sessionJson(withClosed(count)).length;

  it.each(
    [0, 1, 12, 24].flatMap((count) => [
      [count, 'exactly', size(count)],
      [count, 'with no room for the next one', size(count + 1) - 1],
    ]),
  )('keeps the %i newest closed tabs when they fit %s, in a few writes', (count, _, limit) => {
    const { storage, stored, writes } = storageOf(limit);
    const told: string[] = [];
    const write = createSessionWriter((message) => told.push(message), storage);
    expect(write(session)).toBe(count);
    expect(stored()).toBe(sessionJson(withClosed(count)));
    expect(told).toEqual([]);
    // The whole, the open tabs alone, then halving: not one write per closed tab.
    expect(writes()).toBeLessThanOrEqual(2 + Math.ceil(Math.log2(closedTabs.length)));
  });

  it('writes the whole session in one write when it fits', () => {
    const { storage, stored, writes } = storageOf(size(25));
    expect(createSessionWriter(() => undefined, storage)(session)).toBe(25);
    expect(stored()).toBe(sessionJson(session));
    expect(writes()).toBe(1);
  });

  it('stores nothing and tells once when the open tabs alone do not fit', () => {
    const { storage, stored } = storageOf(size(0) - 1);
    const told: string[] = [];
    const write = createSessionWriter((message) => told.push(message), storage);
    expect(write(session)).toBeNull();
    expect(write(session)).toBeNull();
    expect(stored()).toBe('before');
    expect(told).toHaveLength(1);
  });
});

describe('afterPaint', () => {
  let frames: (() => void)[];
  beforeEach(() => {
    frames = [];
    vi.useFakeTimers();
    vi.stubGlobal('requestAnimationFrame', (callback: () => void) => frames.push(callback));
    vi.stubGlobal('document', { visibilityState: 'visible' });
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('writes once after the next frame for every change made before it', () => {
    const write = vi.fn();
    const painted = afterPaint(write);
    painted.schedule();
    painted.schedule();
    expect(write).not.toHaveBeenCalled();
    frames.splice(0).forEach((frame) => frame());
    vi.runAllTimers();
    expect(write).toHaveBeenCalledTimes(1);
    painted.schedule();
    frames.splice(0).forEach((frame) => frame());
    vi.runAllTimers();
    expect(write).toHaveBeenCalledTimes(2);
  });

  it('writes what waits when asked, and at once while the page is hidden', () => {
    const write = vi.fn();
    const painted = afterPaint(write);
    painted.schedule();
    painted.flush();
    expect(write).toHaveBeenCalledTimes(1);
    // The frame that was waiting finds nothing left to write.
    frames.splice(0).forEach((frame) => frame());
    vi.runAllTimers();
    expect(write).toHaveBeenCalledTimes(1);

    // A frame asked for while visible may never come once hidden.
    painted.schedule();
    vi.stubGlobal('document', { visibilityState: 'hidden' });
    painted.schedule();
    expect(write).toHaveBeenCalledTimes(2);
  });
});
