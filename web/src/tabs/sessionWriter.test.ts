import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { freshSession, type KeyValueStorage, sessionStorageKey } from './session';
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
