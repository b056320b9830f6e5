import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  addRecentFile,
  isValidRecentPath,
  loadRecentFiles,
  removeRecentFile,
  sanitizeRecentFiles,
} from './recentFiles';

const key = 'quorvell.recentFiles.v1';
let stored: Map<string, string>;
let writes: number;

beforeEach(() => {
  stored = new Map();
  writes = 0;
  vi.stubGlobal('localStorage', {
    getItem: (name: string) => stored.get(name) ?? null,
    setItem: (name: string, value: string) => {
      writes++;
      stored.set(name, value);
    },
  });
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const paths = (count: number) => Array.from({ length: count }, (_, i) => `/home/ana/n${i}.quor`);

describe('cleaning a list', () => {
  it.each([
    ['a text', 'a.quor', []],
    ['an object', { 0: 'a.quor' }, []],
    ['null', null, []],
    ['blank and non-text entries', ['', ' \t\n', 7, null, ['a'], 'a.quor'], ['a.quor']],
    [
      'repeats, compared exactly',
      ['a.quor', 'b.quor', 'a.quor', 'a.quor '],
      ['a.quor', 'b.quor', 'a.quor '],
    ],
    ['paths with spaces, kept as given', ['  C:\\x y\\n.quor '], ['  C:\\x y\\n.quor ']],
    ['more than ten', paths(12), paths(10)],
    ['ten kept before repeats and blanks', [...paths(10), '', paths(0)[0], 'late.quor'], paths(10)],
  ])('%s', (_, value, list) => {
    expect(sanitizeRecentFiles(value)).toEqual(list);
  });

  it.each([
    ['/a.quor', true],
    [' x ', true],
    ['', false],
    ['\u00a0 ', false],
    [3, false],
    [undefined, false],
  ])('isValidRecentPath(%j) is %s', (value, valid) => {
    expect(isValidRecentPath(value)).toBe(valid);
  });
});

describe('loading', () => {
  it.each([
    ['nothing stored', undefined, [], undefined],
    ['an empty text', '', [], ''],
    ['null, left as it is', 'null', [], 'null'],
    ['a value that is no array, replaced', '{"a":"/x.quor"}', [], '[]'],
    ['only unusable entries, replaced', '["", "  ", 4, null]', [], '[]'],
    ['malformed JSON, left as it is', '["/a.quor"', [], '["/a.quor"'],
    [
      'a list that needs cleaning, left until the next change',
      '["/a.quor","/a.quor"," ","/b.quor"]',
      ['/a.quor', '/b.quor'],
      '["/a.quor","/a.quor"," ","/b.quor"]',
    ],
  ])('%s', (_, before, list, after) => {
    if (before !== undefined) stored.set(key, before);
    expect(loadRecentFiles()).toEqual(list);
    expect(stored.get(key)).toBe(after);
  });

  it('gives the empty list when storage cannot be read', () => {
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new DOMException('denied', 'SecurityError');
      },
    });
    expect(loadRecentFiles()).toEqual([]);
  });
});

describe('changing the list', () => {
  it.each([
    ['a new path goes first', ['/b.quor'], '/a.quor', ['/a.quor', '/b.quor']],
    [
      'a listed path moves to the top once',
      ['/b.quor', '/a.quor', '/c.quor'],
      '/a.quor',
      ['/a.quor', '/b.quor', '/c.quor'],
    ],
    ['an eleventh path drops the oldest', paths(10), '/new.quor', ['/new.quor', ...paths(9)]],
  ])('add: %s, and the list is stored', (_, list, path, next) => {
    expect(addRecentFile(list, path)).toEqual(next);
    expect(stored.get(key)).toBe(JSON.stringify(next));
  });

  it.each([[''], ['   '], [null]])('add of %j returns the same list and stores nothing', (path) => {
    const list = ['/a.quor'];
    expect(addRecentFile(list, path)).toBe(list);
    expect(writes).toBe(0);
  });

  it('remove takes out every equal entry, and stores a new list even when nothing went', () => {
    expect(removeRecentFile(['/a.quor', '/b.quor'], '/a.quor')).toEqual(['/b.quor']);
    expect(stored.get(key)).toBe('["/b.quor"]');
    const list = ['/b.quor'];
    const same = removeRecentFile(list, '/gone.quor');
    expect(same).toEqual(list);
    expect(same).not.toBe(list);
    expect(writes).toBe(2);
  });

  it('keeps the changed list when storage refuses the write', () => {
    vi.stubGlobal('localStorage', {
      setItem: () => {
        throw new DOMException('full', 'QuotaExceededError');
      },
    });
    const console = vi.spyOn(globalThis.console, 'error').mockImplementation(() => undefined);
    expect(addRecentFile(['/b.quor'], '/a.quor')).toEqual(['/a.quor', '/b.quor']);
    expect(removeRecentFile(['/a.quor'], '/a.quor')).toEqual([]);
    expect(console).toHaveBeenCalledTimes(2);
  });
});
