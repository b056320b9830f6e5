import { describe, expect, it, vi } from 'vitest';
import type { KeyValueStorage } from '../storage/storedValues';
import {
  type AppSession,
  baseName,
  type ClosedTab,
  loadSession,
  pushClosedTab,
  saveSession,
  sessionStorageKey,
  titleFromFirstLine,
} from './session';

/** A storage holding at most the one given entry. */
function storageWith(value: string | null): KeyValueStorage & { stored: Map<string, string> } {
  const stored = new Map<string, string>();
  if (value !== null) stored.set(sessionStorageKey, value);
  return {
    stored,
    getItem: (key) => stored.get(key) ?? null,
    setItem: (key, text) => void stored.set(key, text),
  };
}

const tab = (id: string, extra: object = {}) => ({
  id,
  title: `T${id}`,
  content: `c${id}`,
  baseline: `b${id}`,
  ...extra,
});
const closed = (n: number): ClosedTab => ({ title: `C${n}`, content: `c${n}`, baseline: '' });

describe('titleFromFirstLine', () => {
  it.each([
    ['  // Budget 2025', 'Budget 2025'],
    ['//', null],
    ['# heading', '# heading'],
    ['////x', '//x'],
    ['\nRent', null],
    ['Rent\r\nmore', 'Rent'],
    ['Rent\rmore', 'Rent\rmore'],
    ['Rent  \nmore', 'Rent  '],
    ['// \t x', 'x'],
    ['', null],
    // The white space dropped in front: tab, vertical tab, form feed, no-break
    // space, byte-order mark, other space separators, CR, LS and PS.
    ['\t\v\f\u00a0\ufeff\u2003\u3000\r\u2028\u2029Total', 'Total'],
    ['\u2003//\u00a0Total', 'Total'],
    // Not white space: the zero-width space stays.
    ['\u200bTotal', '\u200bTotal'],
    [' \t\u00a0\n', null],
  ])('%j gives %j', (text, title) => {
    expect(titleFromFirstLine(text)).toBe(title);
  });
});

describe('baseName', () => {
  it.each([
    ['/home/ann/budget.quor', 'budget.quor'],
    ['C:\\Users\\ann\\budget.quor', 'budget.quor'],
    ['mixed\\dir/notes.quor', 'notes.quor'],
    ['notes.quor', 'notes.quor'],
    ['/home/ann/', ''],
  ])('%j gives %j', (path, name) => {
    expect(baseName(path)).toBe(name);
  });
});

describe('loadSession', () => {
  it.each([
    ['nothing stored', null],
    ['an empty text', ''],
    ['malformed JSON', '{"tabs":'],
    ['null', 'null'],
    ['an array', JSON.stringify([tab('1')])],
    ['a number', '7'],
    ['a text', '"tabs"'],
    ['tabs that are no array', JSON.stringify({ tabs: {}, activeTabId: '1' })],
    ['an activeTabId that is no text', JSON.stringify({ tabs: [tab('1')], activeTabId: 1 })],
    [
      'no valid tab',
      JSON.stringify({ tabs: [null, [], tab('1', { title: 5 })], activeTabId: '1' }),
    ],
  ])('starts afresh from %s', (_, stored) => {
    const session = loadSession('fresh text', storageWith(stored));
    expect(session.tabs).toHaveLength(1);
    expect(session.tabs[0]).toMatchObject({ content: 'fresh text', baseline: 'fresh text' });
    expect(session.activeTabId).toBe(session.tabs[0]!.id);
    expect(session.closedTabs).toEqual([]);
  });

  it('starts afresh when the storage cannot be read', () => {
    const failing: KeyValueStorage = {
      getItem: () => {
        throw new Error('SecurityError');
      },
      setItem: () => undefined,
    };
    expect(loadSession('', failing).tabs).toHaveLength(1);
  });

  it('drops invalid tabs one by one and keeps only the known keys', () => {
    const stored = {
      tabs: [
        tab('1', { filePath: '/n/a.quor', extra: true }),
        tab('2', { filePath: null }),
        tab('3', { content: 3 }),
        tab('4'),
      ],
      activeTabId: '4',
      closedTabs: [closed(1), { title: 'x', content: 'y' }, 'z', { ...closed(2), id: 'gone' }],
    };
    expect(loadSession('', storageWith(JSON.stringify(stored)))).toEqual({
      tabs: [tab('1', { filePath: '/n/a.quor' }), tab('4')],
      activeTabId: '4',
      closedTabs: [closed(1), closed(2)],
    });
  });

  it.each([
    ['names no kept tab', { tabs: [tab('1'), tab('2')], activeTabId: '9' }, '1'],
    [
      'names a dropped tab',
      { tabs: [tab('1', { filePath: null }), tab('2')], activeTabId: '1' },
      '2',
    ],
  ])('shows the first kept tab when activeTabId %s', (_, stored, shown) => {
    const session = loadSession('', storageWith(JSON.stringify(stored)));
    expect(session.activeTabId).toBe(shown);
    expect(session.closedTabs).toEqual([]);
  });

  const newId = expect.stringMatching(
    /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
  ) as string;
  it.each([
    ['two tabs', ['a', 'a'], 'a', ['a', newId], 0],
    ['three tabs', ['a', 'a', 'a'], 'a', ['a', newId, newId], 0],
    ['two pairs of tabs', ['b', 'a', 'b', 'a'], 'a', ['b', 'a', newId, newId], 1],
  ])(
    'gives every tab after the first of %s sharing an id a new one',
    (_, ids, active, loaded, shown) => {
      const storedTabs = ids.map((id, i) => tab(id, { title: `T${i}`, content: `c${i}` }));
      const stored = { tabs: storedTabs, activeTabId: active, closedTabs: [closed(1)] };
      const session = loadSession('', storageWith(JSON.stringify(stored)));
      const loadedIds = session.tabs.map((t) => t.id);
      expect(loadedIds).toEqual(loaded);
      expect(new Set(loadedIds).size).toBe(ids.length);
      expect(session.tabs).toEqual(storedTabs.map((t, i) => ({ ...t, id: loadedIds[i] })));
      // The shown tab is the first one that carried the stored id.
      expect(session.activeTabId).toBe(loadedIds[shown]);
      expect(session.closedTabs).toEqual([closed(1)]);
    },
  );

  it('keeps more than 20 closed tabs until the next close cuts the list', () => {
    const closedTabs = Array.from({ length: 25 }, (_, i) => closed(i));
    const stored = JSON.stringify({ tabs: [tab('1')], activeTabId: '1', closedTabs });
    const session = loadSession('', storageWith(stored));
    expect(session.closedTabs).toHaveLength(25);
    const after = pushClosedTab(session.closedTabs, closed(99));
    expect(after).toHaveLength(20);
    expect(after[0]).toEqual(closed(99));
    expect(after[19]).toEqual(closed(18));
  });
});

describe('pushClosedTab', () => {
  it('puts the closed tab first and keeps the 20 newest', () => {
    let list: ClosedTab[] = [];
    for (let i = 1; i <= 21; i++) list = pushClosedTab(list, closed(i));
    expect(list).toHaveLength(20);
    expect(list[0]).toEqual(closed(21));
    expect(list.at(-1)).toEqual(closed(2));
  });
});

describe('the stored form', () => {
  it('is compact JSON with the keys in order and no path key for a tab without a file', () => {
    const storage = storageWith(null);
    const session: AppSession = {
      closedTabs: [closed(1)],
      activeTabId: '1',
      tabs: [tab('1'), tab('2', { filePath: '/n/b.quor' })],
    };
    saveSession(session, storage);
    expect(storage.stored.get(sessionStorageKey)).toBe(
      '{"tabs":[{"id":"1","title":"T1","content":"c1","baseline":"b1"},' +
        '{"id":"2","title":"T2","content":"c2","baseline":"b2","filePath":"/n/b.quor"}],' +
        '"activeTabId":"1","closedTabs":[{"title":"C1","content":"c1","baseline":""}]}',
    );
    expect(loadSession('', storage)).toEqual(session);
  });

  it('holds each tab as it is now, whatever was written before', () => {
    const storage = storageWith(null);
    const first: AppSession = { tabs: [tab('1'), tab('2')], activeTabId: '2', closedTabs: [] };
    saveSession(first, storage);
    const edited: AppSession = {
      ...first,
      tabs: first.tabs.with(1, { ...first.tabs[1]!, content: 'a "quoted"\n€ line\u2028\\' }),
      closedTabs: [closed(7)],
    };
    saveSession(edited, storage);
    expect(storage.stored.get(sessionStorageKey)).toBe(JSON.stringify(edited));
    expect(loadSession('', storage)).toEqual(edited);
  });
});

describe('untitled titles', () => {
  it('count up from "Untitled" for each page load, whatever titles are in use', async () => {
    vi.resetModules(); // a new page load: the counter starts again
    const loaded = await import('./session');
    const restored = JSON.stringify({
      tabs: [tab('1', { title: 'Untitled 2' })],
      activeTabId: '1',
    });
    expect(loaded.loadSession('', storageWith(restored)).tabs[0]!.title).toBe('Untitled 2');
    expect(loaded.freshSession('').tabs[0]!.title).toBe('Untitled');
    expect([loaded.nextUntitledTitle(), loaded.createTab('').title]).toEqual([
      'Untitled 2',
      'Untitled 3',
    ]);
    expect(loaded.createTab('', 'Named').title).toBe('Named');
  });
});
