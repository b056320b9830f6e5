import { describe, expect, it } from 'vitest';
import type { AppSession, NotebookTab } from './session';
import * as ops from './tabOperations';

const tab = (id: string, extra: Partial<NotebookTab> = {}): NotebookTab => ({
  id,
  title: id.toUpperCase(),
  content: `${id} text`,
  baseline: `${id} text`,
  ...extra,
});

/** Tabs a, b, c with `shown` in the editor. */
const session = (shown = 'a', extra: Partial<AppSession> = {}): AppSession => ({
  tabs: [tab('a'), tab('b'), tab('c')],
  activeTabId: shown,
  closedTabs: [],
  ...extra,
});

const ids = (s: AppSession) => s.tabs.map((t) => t.id);

describe('closeTab', () => {
  it.each([
    ['the shown first tab', 'a', 'a', ['b', 'c'], 'b'],
    ['the shown middle tab', 'b', 'b', ['a', 'c'], 'a'],
    ['the shown last tab', 'c', 'c', ['a', 'b'], 'b'],
    ['a hidden tab', 'a', 'c', ['a', 'b'], 'a'],
    ['a hidden tab before the shown one', 'b', 'a', ['b', 'c'], 'b'],
  ])('closing %s', (_, shown, closed, left, nowShown) => {
    const after = ops.closeTab(session(shown), closed, 'live');
    expect(ids(after)).toEqual(left);
    expect(after.activeTabId).toBe(nowShown);
    // The shown tab's text is the editor's; any other tab's is its content.
    expect(after.closedTabs).toEqual([
      {
        title: closed.toUpperCase(),
        content: closed === shown ? 'live' : `${closed} text`,
        baseline: `${closed} text`,
      },
    ]);
  });

  it('replaces the only tab by a new empty one', () => {
    const only: AppSession = { tabs: [tab('a')], activeTabId: 'a', closedTabs: [] };
    const after = ops.closeTab(only, 'a', null);
    expect(after.tabs).toEqual([
      {
        id: expect.any(String) as string,
        title: expect.stringMatching(/^Untitled/) as string,
        content: '',
        baseline: '',
      },
    ]);
    expect(after.activeTabId).toBe(after.tabs[0]!.id);
    expect(after.closedTabs).toEqual([{ title: 'A', content: 'a text', baseline: 'a text' }]);
  });

  it('changes nothing for a tab that is gone', () => {
    const before = session();
    expect(ops.closeTab(before, 'x', 'live')).toBe(before);
  });
});

describe('reorderTabs', () => {
  it.each([
    ['first onto third', 0, 2, ['b', 'a', 'c']],
    ['third onto first', 2, 0, ['c', 'a', 'b']],
    ['onto the right-hand neighbour', 0, 1, ['a', 'b', 'c']],
    ['onto the left-hand neighbour', 1, 0, ['b', 'a', 'c']],
    ['onto itself', 1, 1, ['a', 'b', 'c']],
    ['from a negative index', -1, 1, ['a', 'b', 'c']],
    ['from past the end', 3, 0, ['a', 'b', 'c']],
    ['from a fraction', 0.5, 2, ['a', 'b', 'c']],
    ['from NaN', Number.NaN, 2, ['a', 'b', 'c']],
    ['onto past the end', 0, 3, ['a', 'b', 'c']],
  ])('%s', (_, from, to, order) => {
    const before = session('b');
    const after = ops.reorderTabs(before, from, to);
    expect(ids(after)).toEqual(order);
    expect(after.activeTabId).toBe('b');
  });
});

describe('the tabs that come and go', () => {
  it('a new tab and a switch keep the editor text of the tab that was shown', () => {
    const added = ops.newTab(session('b'), 'typed');
    expect(added.tabs[1]!.content).toBe('typed');
    expect(added.tabs[3]).toMatchObject({ content: '', baseline: '' });
    expect(added.activeTabId).toBe(added.tabs[3]!.id);

    const switched = ops.selectTab(session('b'), 'c', 'typed');
    expect(switched.tabs[1]!.content).toBe('typed');
    expect(switched.activeTabId).toBe('c');
    const same = session('b');
    expect(ops.selectTab(same, 'b', 'typed')).toBe(same);
    expect(ops.selectTab(same, 'x', 'typed')).toBe(same);
  });

  it('reopens the newest closed tab at the end, clean, without a path and with a new id', () => {
    const closedTabs = [
      { title: 'budget.quor', content: 'edited', baseline: 'saved' },
      { title: 'Older', content: '', baseline: '' },
    ];
    const after = ops.reopenLastClosedTab(session('a', { closedTabs }), 'live');
    expect(after.tabs[0]!.content).toBe('live');
    expect(after.tabs[3]).toEqual({
      id: expect.any(String) as string,
      title: 'budget.quor',
      content: 'edited',
      baseline: 'edited',
    });
    expect(after.activeTabId).toBe(after.tabs[3]!.id);
    expect(after.closedTabs).toEqual([closedTabs[1]]);
    const none = session();
    expect(ops.reopenLastClosedTab(none, 'live')).toBe(none);
  });

  it('duplicates right after the source, clean and without a path, with the live text of the shown tab', () => {
    const withFile = session('b', {
      tabs: [
        tab('a'),
        tab('b', { title: 'budget.quor', filePath: '/n/budget.quor', baseline: 'saved' }),
      ],
    });
    const after = ops.insertDuplicateTab(withFile, 'b', 'live');
    expect(ids(after).slice(0, 2)).toEqual(['a', 'b']);
    expect(after.tabs[1]).toEqual(withFile.tabs[1]);
    expect(after.tabs[2]).toEqual({
      id: expect.any(String) as string,
      title: 'budget.quor copy',
      content: 'live',
      baseline: 'live',
    });
    expect(after.activeTabId).toBe(after.tabs[2]!.id);
    expect(ops.insertDuplicateTab(withFile, 'a', 'live').tabs[1]!.content).toBe('a text');
  });

  it('adds an opened file at the end, titled by its name, even when it is open already', () => {
    const once = ops.addFileTab(session(), '/n/notes.quor', 'x', 'live');
    // The tab that was shown keeps the editor's text.
    expect(once.tabs[0]!.content).toBe('live');
    const twice = ops.addFileTab(once, 'C:\\n\\notes.quor', 'x', 'x');
    expect(twice.tabs.slice(3)).toEqual([
      {
        id: expect.any(String) as string,
        title: 'notes.quor',
        content: 'x',
        baseline: 'x',
        filePath: '/n/notes.quor',
      },
      {
        id: expect.any(String) as string,
        title: 'notes.quor',
        content: 'x',
        baseline: 'x',
        filePath: 'C:\\n\\notes.quor',
      },
    ]);
    expect(twice.activeTabId).toBe(twice.tabs[4]!.id);
  });
});

describe('documentChanged', () => {
  it.each([
    ['an untitled tab takes its first line', {}, 'Rent\n1200', 'Rent'],
    ['a first line without a title keeps the title', { title: 'Rent' }, '\n1200', 'Rent'],
    [
      'a tab with a file keeps its name',
      { title: 'a.quor', filePath: '/a.quor' },
      'Rent',
      'a.quor',
    ],
    ['an empty path counts as none', { filePath: '' }, '// Rent', 'Rent'],
  ])('%s', (_, extra, text, title) => {
    const before = session('a', { tabs: [tab('a', extra), tab('b')] });
    const after = ops.documentChanged(before, text);
    expect(after.tabs[0]).toMatchObject({ title, content: text });
    expect(after.tabs[1]).toBe(before.tabs[1]);
  });

  it('gives back the same session when nothing changes', () => {
    const before = session('a', { tabs: [tab('a', { title: 'A text', content: 'A text' })] });
    expect(ops.documentChanged(before, 'A text')).toBe(before);
  });
});

describe('tabSaved', () => {
  it('makes the tab clean and names it after the file, leaving the others', () => {
    const dirty = { ...session('b'), tabs: [tab('a'), tab('b', { content: 'edited' }), tab('c')] };
    const after = ops.tabSaved(dirty, 'b', '/n/plan.quor', 'written');
    expect(after.tabs).toEqual([
      tab('a'),
      {
        id: 'b',
        title: 'plan.quor',
        content: 'written',
        baseline: 'written',
        filePath: '/n/plan.quor',
      },
      tab('c'),
    ]);
    expect(after.activeTabId).toBe('b');
    // A tab closed while its save was waiting stays closed.
    expect(ops.tabSaved(dirty, 'gone', '/n/plan.quor', 'x')).toBe(dirty);
  });
});
