// The tabs through the tab strip, with the fake desktop host and in a plain
// browser: the operations, the close question, the menus, the saved session
// and each tab's own undo history.

import type { ConsoleMessage, Page } from 'playwright-core';
import { describe, expect, it, onTestFinished } from 'vitest';
import { freshPlain, harness, page, poll, sessionKey, titles } from './appPages';
import { editorText, loadFresh, loadPage, pasteText, type FakeMenuEntry } from './harness';
const shownTitle = (p: Page) => p.locator('.tabBarTab--active .tabBarTabTitle').textContent();
const dirtyTitles = (p: Page) => p.locator('.tabBarTab--dirty .tabBarTabTitle').allTextContents();
const tabNamed = (p: Page, title: string) =>
  p.locator('.tabBarTab').filter({ has: p.locator('.tabBarTabTitle', { hasText: title }) });
const stored = (p: Page) =>
  p.evaluate(
    (key) =>
      JSON.parse(localStorage.getItem(key) ?? 'null') as {
        tabs: { id: string; title: string; content: string; baseline: string; filePath?: string }[];
        activeTabId: string;
        closedTabs: { title: string; content: string }[];
      } | null,
    sessionKey,
  );

/** Replaces the shown tab's text and waits until the strip shows the tab with `title`. */
async function write(p: Page, text: string, title = text.split('\n')[0]!) {
  await pasteText(p, text);
  await poll(() => shownTitle(p)).toBe(title);
}

/** Tabs "one", "two", "three", the last one shown. */
async function threeTabs(p: Page) {
  await write(p, 'one');
  await p.locator('.tabBarNewBtn').click();
  await write(p, 'two');
  await p.locator('.tabBarNewBtn').click();
  await write(p, 'three');
}

/** Loads the page with this session stored. */
const startWith = (p: Page, session: object) =>
  loadFresh(harness, p, { stored: { [sessionKey]: JSON.stringify(session) } });

describe('the tab strip', () => {
  it('starts with one empty untitled tab, and "+" and Ctrl+T add more at the end', async () => {
    expect(await titles(page)).toEqual(['Untitled']);
    await page.locator('.tabBarNewBtn').click();
    await page.locator('.cm-content').focus();
    await page.keyboard.press('Control+t');
    await poll(() => titles(page)).toEqual(['Untitled', 'Untitled 2', 'Untitled 3']);
    expect(await shownTitle(page)).toBe('Untitled 3');
    expect(await page.locator('[role="tab"][aria-selected="true"]').getAttribute('tabindex')).toBe(
      '0',
    );
    expect(await page.locator('[role="tab"][aria-selected="false"]').count()).toBe(2);
  });

  it('shows a tab with its own text and names a tab without a file by its first line', async () => {
    await threeTabs(page);
    await tabNamed(page, 'one').click();
    await poll(() => editorText(page)).toBe('one');
    await write(page, '// Rent\n1200', 'Rent');
    await write(page, '\n1200', 'Rent'); // an empty first line keeps the title
    await tabNamed(page, 'two').click();
    await poll(() => editorText(page)).toBe('two');
    expect(await titles(page)).toEqual(['Rent', 'two', 'three']);
  });

  it.each([
    ['the shown first tab', 'one', 'one', ['two', 'three'], 'two'],
    ['the shown middle tab', 'two', 'two', ['one', 'three'], 'one'],
    ['the shown last tab', 'three', 'three', ['one', 'two'], 'two'],
    ['a hidden tab, with its close button', 'three', 'one', ['two', 'three'], 'three'],
  ])('closes %s', async (_, shown, closed, left, nowShown) => {
    await threeTabs(page);
    await tabNamed(page, shown).click();
    await page.locator(`[aria-label="Close ${closed}"]`).click();
    await poll(() => titles(page)).toEqual(left);
    expect(await shownTitle(page)).toBe(nowShown);
    await poll(() => editorText(page)).toBe(nowShown);
  });

  it('closes a tab on a middle click, and the only tab gives way to a new empty one', async () => {
    await write(page, 'only');
    await tabNamed(page, 'only').click({ button: 'middle' });
    await poll(() => titles(page)).toEqual(['Untitled 2']);
    expect(await editorText(page)).toBe('');
  });

  it('reopens the newest closed tab at the end, clean, and Ctrl+Shift+T reopens the one before', async () => {
    await threeTabs(page);
    await page.locator('[aria-label="Close one"]').click();
    await page.locator('[aria-label="Close two"]').click();
    await poll(() => titles(page)).toEqual(['three']);
    expect(await dirtyTitles(page)).toEqual(['three']);

    await page.locator('.tabBarNewBtn').click({ button: 'right' });
    await poll(() => page.evaluate(() => window.__fakeHost.popups.length)).toBe(1);
    await page.evaluate(() => window.__fakeHost.choose('tabbar-reopen'));
    await poll(() => titles(page)).toEqual(['three', 'two']);
    expect(await dirtyTitles(page)).toEqual(['three']);
    await page.locator('.cm-content').focus();
    await page.keyboard.press('Control+Shift+T');
    await poll(() => titles(page)).toEqual(['three', 'two', 'one']);
    expect(await shownTitle(page)).toBe('one');
    expect(await editorText(page)).toBe('one');
  });

  it('duplicates a tab right after it from the page-drawn tab menu', async () => {
    const plain = await freshPlain();
    await write(plain, 'one');
    await plain.locator('.tabBarNewBtn').click();
    await write(plain, 'two');
    await tabNamed(plain, 'one').click({ button: 'right' });
    const menu = plain.locator('.tabBarContextMenu[role="menu"]');
    expect(await menu.locator('[role="menuitem"]').allTextContents()).toEqual(['Duplicate tab']);
    await menu.getByRole('menuitem', { name: 'Duplicate tab' }).click();
    // Shown, the copy takes the title of its first line.
    await poll(() => titles(plain)).toEqual(['one', 'one', 'two']);
    expect(await plain.locator('.tabBarTab').nth(1).getAttribute('aria-selected')).toBe('true');
    expect(await dirtyTitles(plain)).toEqual(['one', 'two']);
    expect(await menu.count()).toBe(0);
  });

  it('moves a dragged tab before the tab it is dropped on', async () => {
    await threeTabs(page);
    await tabNamed(page, 'one').dragTo(tabNamed(page, 'three'));
    await poll(() => titles(page)).toEqual(['two', 'one', 'three']);
    await tabNamed(page, 'two').dragTo(tabNamed(page, 'one')); // its right-hand neighbour
    await tabNamed(page, 'three').dragTo(tabNamed(page, 'two'));
    await poll(() => titles(page)).toEqual(['three', 'two', 'one']);
    expect(await shownTitle(page)).toBe('three');
  });

  it('ignores a dropped text that names no tab', async () => {
    await threeTabs(page);
    for (const dropped of ['-1', '3', '99', 'abc', ' 1x']) {
      await page.evaluate((text) => {
        const data = new DataTransfer();
        data.setData('text/plain', text);
        const target = document.querySelectorAll('.tabBarTab')[0]!;
        for (const type of ['dragover', 'drop']) {
          target.dispatchEvent(
            new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }),
          );
        }
      }, dropped);
    }
    // " 1x" reads as 1: the second tab moves before the first.
    await poll(() => titles(page)).toEqual(['two', 'one', 'three']);
    await poll(async () => (await stored(page))?.tabs.map((t) => t.title)).toEqual([
      'two',
      'one',
      'three',
    ]);
  });

  it('offers the page-drawn new-tab menu only on a context click, with Reopen closed disabled while none is kept', async () => {
    const plain = await freshPlain();
    const plus = plain.locator('.tabBarNewBtn');
    const menu = plain.locator('.tabBarContextMenu');
    await plus.click({ button: 'right' });
    expect(await plus.getAttribute('aria-expanded')).toBe('true');
    expect(await menu.getByRole('menuitem', { name: 'Reopen closed' }).isDisabled()).toBe(true);
    await plus.click({ button: 'right' });
    expect(await menu.count()).toBe(0);

    await plus.click({ button: 'right' });
    await plain.keyboard.press('Escape');
    expect(await menu.count()).toBe(0);
    await plus.click({ button: 'right' });
    await plain.locator('.cm-content').click();
    expect(await menu.count()).toBe(0);
    expect(await titles(plain)).toEqual(['Untitled']);

    await plus.click({ button: 'right' });
    await menu.getByRole('menuitem', { name: 'New tab' }).click();
    await poll(() => titles(plain)).toEqual(['Untitled', 'Untitled 2']);
    expect(await plus.getAttribute('aria-expanded')).toBe('false');
  });
});

describe('the host menus', () => {
  const popups = (p: Page) => p.evaluate(() => window.__fakeHost.popups);
  const choose = (p: Page, id: string | null) =>
    p.evaluate((item) => window.__fakeHost.choose(item), id);

  it('duplicates from the host tab menu, and releases every record afterwards', async () => {
    await write(page, 'one');
    await tabNamed(page, 'one').click({ button: 'right' });
    await poll(() => popups(page)).toHaveLength(1);
    expect(await page.locator('.tabBarContextMenu').count()).toBe(0);
    expect((await popups(page))[0]).toEqual<FakeMenuEntry[]>([
      { id: 'tabbar-save', text: 'Save' },
      { id: 'tabbar-save-as', text: 'Save As…' },
      'Separator',
      { id: 'tabbar-duplicate', text: 'Duplicate tab' },
    ]);
    await choose(page, 'tabbar-duplicate');
    await poll(() => titles(page)).toEqual(['one', 'one']);
    // The menu and its four entries.
    await poll(() => page.evaluate(() => window.__fakeHost.released.length)).toBe(5);
  });

  it('offers Show file path for a tab with a file, and Reopen closed only when one is kept', async () => {
    await startWith(page, {
      tabs: [
        { id: 'f', title: 'budget.quor', content: 'x', baseline: 'x', filePath: '/n/budget.quor' },
      ],
      activeTabId: 'f',
      closedTabs: [],
    });
    await tabNamed(page, 'budget.quor').click({ button: 'right' });
    await poll(() => popups(page)).toHaveLength(1);
    expect(
      (await popups(page))[0]!.map((entry) => (entry === 'Separator' ? entry : entry.text)),
    ).toEqual(['Save', 'Save As…', 'Separator', 'Show file path', 'Duplicate tab']);
    await choose(page, null);

    await page.locator('.tabBarNewBtn').click({ button: 'right' });
    await poll(() => popups(page)).toHaveLength(2);
    expect((await popups(page))[1]).toEqual<FakeMenuEntry[]>([
      { id: 'tabbar-new', text: 'New tab' },
      { id: 'tabbar-reopen', text: 'Reopen closed', enabled: false },
    ]);
    await choose(page, 'tabbar-reopen');
    await choose(page, null);
    expect(await titles(page)).toEqual(['budget.quor']);
  });
});

describe('closing a tab with unsaved changes', () => {
  const asks = (p: Page) => p.evaluate(() => window.__fakeHost.asks);

  it.each([
    [true, ['two']],
    [false, ['one', 'two']],
  ])('asks the host first (answer %j)', async (answer, left) => {
    await write(page, 'one');
    await page.locator('.tabBarNewBtn').click();
    await write(page, 'two');
    await page.evaluate((yes) => (window.__fakeHost.askAnswer = yes), answer);
    await page.locator('[aria-label="Close one"]').click();
    await poll(() => asks(page)).toEqual([
      {
        message: 'Close "one" with unsaved changes?',
        title: 'Unsaved changes',
        kind: 'warning',
        okLabel: 'Close tab',
        cancelLabel: 'Cancel',
      },
    ]);
    await poll(() => titles(page)).toEqual(left);
    expect(await shownTitle(page)).toBe('two');
    await poll(async () => (await stored(page))?.closedTabs.length).toBe(answer ? 1 : 0);
  });

  it('asks nothing for a clean tab', async () => {
    await page.locator('.tabBarNewBtn').click();
    await page.locator('[aria-label="Close Untitled 2"]').click();
    await poll(() => titles(page)).toEqual(['Untitled']);
    expect(await asks(page)).toEqual([]);
  });

  it.each([
    ['accepted', true, ['Untitled 2']],
    ['declined', false, ['one']],
  ])("asks the browser's confirmation without a host (%s)", async (_, accept, left) => {
    const plain = await freshPlain();
    await write(plain, 'one');
    const question = new Promise<string>((resolve) =>
      plain.once('dialog', (dialog) => {
        resolve(dialog.message());
        void (accept ? dialog.accept() : dialog.dismiss());
      }),
    );
    await plain.locator('.cm-content').focus();
    await plain.keyboard.press('Control+w');
    expect(await question).toBe('Close "one" with unsaved changes?');
    await poll(() => titles(plain)).toEqual(left);
    expect(await editorText(plain)).toBe(accept ? '' : 'one');
  });
});

describe('the saved session', () => {
  it('brings back the tabs, their titles, dirty marks and closed tabs after a reload', async () => {
    await startWith(page, {
      tabs: [
        {
          id: 'a',
          title: 'saved.quor',
          content: 'x = 1',
          baseline: 'x = 1',
          filePath: '/n/saved.quor',
        },
        { id: 'b', title: 'Untitled', content: '', baseline: '' },
      ],
      activeTabId: 'b',
      closedTabs: [],
    });
    await write(page, 'notes\n2 + 2', 'notes');
    await page.locator('.tabBarNewBtn').click();
    await write(page, 'scratch');
    await page.locator('[aria-label="Close scratch"]').click();
    await poll(async () => (await stored(page))?.closedTabs.length).toBe(1);

    await loadPage(harness, page);
    expect(await titles(page)).toEqual(['saved.quor', 'notes']);
    expect(await dirtyTitles(page)).toEqual(['notes']);
    expect(await shownTitle(page)).toBe('notes');
    expect(await editorText(page)).toBe('notes\n2 + 2');
    // The counter starts again: a new tab may share a restored tab's title.
    await page.locator('.tabBarNewBtn').click();
    await poll(() => titles(page)).toEqual(['saved.quor', 'notes', 'Untitled']);
    await page.locator('.tabBarNewBtn').click({ button: 'right' });
    await poll(() => page.evaluate(() => window.__fakeHost.popups.length)).toBe(1);
    expect((await page.evaluate(() => window.__fakeHost.popups))[0]).toContainEqual({
      id: 'tabbar-reopen',
      text: 'Reopen closed',
      enabled: true,
    });
    await page.evaluate(() => window.__fakeHost.choose('tabbar-reopen'));
    await poll(() => titles(page)).toEqual(['saved.quor', 'notes', 'Untitled', 'scratch']);
  });

  it('shows, edits and closes each of two stored tabs that share an id on its own', async () => {
    const storedTab = (text: string) => ({
      id: 'same',
      title: text,
      content: text,
      baseline: text,
    });
    await startWith(page, {
      tabs: [storedTab('first'), storedTab('second')],
      activeTabId: 'same',
      closedTabs: [],
    });
    expect(await shownTitle(page)).toBe('first');
    await tabNamed(page, 'second').click();
    await poll(() => editorText(page)).toBe('second');
    await write(page, 'second edited');
    await tabNamed(page, 'first').click();
    await poll(() => editorText(page)).toBe('first');
    const session = (await stored(page))!;
    expect(session.tabs.map((t) => t.content)).toEqual(['first', 'second edited']);
    expect(session.activeTabId).toBe('same');
    expect(new Set(session.tabs.map((t) => t.id)).size).toBe(2);

    await page.locator('[aria-label="Close second edited"]').click();
    await poll(() => titles(page)).toEqual(['first']);
    expect(await editorText(page)).toBe('first');
    await poll(async () => (await stored(page))?.closedTabs).toEqual([
      { title: 'second edited', content: 'second edited', baseline: 'second' },
    ]);
  });

  it('is written after every change, whole, with the shown text', async () => {
    await write(page, '1 + 1');
    // Written once the change is painted.
    await poll(async () => (await stored(page))?.tabs[0]?.content).toBe('1 + 1');
    const session = (await stored(page))!;
    expect(session.tabs).toEqual([
      { id: session.activeTabId, title: '1 + 1', content: '1 + 1', baseline: '' },
    ]);
    expect(session.closedTabs).toEqual([]);
  });

  it('keeps the page working when the storage refuses the session, and tells the host once', async () => {
    const messages = () => page.evaluate(() => window.__fakeHost.messages);
    const refuse = (full: boolean) =>
      page.evaluate((on) => {
        const flags = window as unknown as { __storageFull?: boolean };
        if (flags.__storageFull === undefined) {
          // eslint-disable-next-line @typescript-eslint/unbound-method -- called on its storage below
          const setItem = Storage.prototype.setItem;
          Storage.prototype.setItem = function (this: Storage, key: string, value: string) {
            if (flags.__storageFull) {
              throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
            }
            setItem.call(this, key, value);
          };
        }
        flags.__storageFull = on;
      }, full);

    await refuse(true);
    await write(page, 'first');
    await write(page, 'second');
    await page.locator('.tabBarNewBtn').click();
    await poll(() => titles(page)).toEqual(['second', 'Untitled 2']);
    await poll(messages).toEqual([
      {
        message:
          'The open notebooks could not be stored for the next start: The quota has been exceeded.\n\n' +
          'Save the notebooks you want to keep as files.',
        title: 'Session not saved',
        kind: 'error',
      },
    ]);

    await refuse(false);
    await write(page, 'third');
    await poll(async () => (await stored(page))?.tabs.map((t) => t.title)).toEqual([
      'second',
      'third',
    ]);
    await refuse(true);
    await write(page, 'fourth');
    await poll(messages).toHaveLength(2);
  });

  it('drops the oldest closed tabs when the whole session no longer fits the storage', async () => {
    // 25 closed 10,000-line notebooks fit the 5 MiB that local storage
    // holds; a long text pasted into an open tab then makes the whole too large.
    const lines = (first: string, width: number) =>
      [first, ...Array.from({ length: 9_999 }, (_, i) => `x${i} = ${i}`.padEnd(width, '.'))].join(
        '\n',
      );
    const closedTabs = Array.from({ length: 25 }, (_, i) => ({
      title: `closed ${i}`,
      content: lines(`closed ${i}`, 14),
      baseline: '',
    }));
    const big = lines('big', 150);
    const open = ['one', 'two', 'three'].map((id) => ({
      id,
      title: id,
      content: id,
      baseline: id,
    }));
    await startWith(page, { tabs: open, activeTabId: 'three', closedTabs });
    /** The stored session in brief: the tabs' titles and lengths, the closed tabs' titles. */
    const outline = () =>
      page.evaluate((key) => {
        const session = JSON.parse(localStorage.getItem(key)!) as NonNullable<
          Awaited<ReturnType<typeof stored>>
        >;
        return {
          tabs: session.tabs.map((t) => `${t.title} ${t.content.length}`),
          closed: session.closedTabs.map((c) => c.title),
        };
      }, sessionKey);
    const newest = (count: number) => closedTabs.slice(0, count).map((c) => c.title);
    const messages = () => page.evaluate(() => window.__fakeHost.messages);

    await write(page, big, 'big');
    await poll(async () => (await outline()).tabs).toEqual(['one 3', 'two 3', `big ${big.length}`]);
    const kept = (await outline()).closed.length;
    expect(kept).toBeGreaterThan(0);
    expect(kept).toBeLessThan(closedTabs.length);
    expect((await outline()).closed).toEqual(newest(kept));
    // As many as fit: the next one would not have.
    const nextFits = await page.evaluate(
      ({ key, next }) => {
        try {
          localStorage.setItem(key, localStorage.getItem(key)!.replace(/\]\}$/, `,${next}]}`));
          return true;
        } catch {
          return false;
        }
      },
      { key: sessionKey, next: JSON.stringify(closedTabs[kept]) },
    );
    expect(nextFits).toBe(false);
    expect(await messages()).toEqual([]);

    // The dropped ones are gone from the page too, even once the rest would fit again.
    await write(page, 'three');
    await poll(async () => (await outline()).tabs).toEqual(['one 3', 'two 3', 'three 5']);
    expect((await outline()).closed).toEqual(newest(kept));

    await write(page, big, 'big');
    await poll(async () => (await outline()).tabs).toEqual(['one 3', 'two 3', `big ${big.length}`]);
    await loadPage(harness, page);
    expect(await titles(page)).toEqual(['one', 'two', 'big']);
    expect(await shownTitle(page)).toBe('big');
    expect((await outline()).closed).toEqual(newest(kept));
    expect(await messages()).toEqual([]);
  });

  it('goes to the console outside the host when the storage refuses it', async () => {
    const plain = await freshPlain();
    const errors: string[] = [];
    const onConsole = (message: ConsoleMessage) => {
      if (message.type() === 'error') errors.push(message.text());
    };
    plain.on('console', onConsole);
    onTestFinished(() => void plain.off('console', onConsole));
    await plain.evaluate(() => {
      const refused = window as unknown as { __refused: string[] };
      refused.__refused = [];
      Storage.prototype.setItem = (_key: string, value: string) => {
        refused.__refused.push(value);
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      };
    });
    await write(plain, 'first');
    await write(plain, 'second');
    // Both changes were tried: the second, refused too, is not told again.
    await poll(() =>
      plain.evaluate(() =>
        (window as unknown as { __refused: string[] }).__refused.some((v) => v.includes('second')),
      ),
    ).toBe(true);
    expect(errors.filter((text) => text.startsWith('Session not saved'))).toHaveLength(1);
  });
});

describe('undo', () => {
  /** Presses Ctrl+Z until the text stops changing; every text seen on the way. */
  async function undoAll(p: Page): Promise<string[]> {
    const seen = [await editorText(p)];
    for (let i = 0; i < 20; i++) {
      await p.keyboard.press('Control+z');
      const text = await editorText(p);
      if (text === seen.at(-1)) break;
      seen.push(text);
    }
    return seen;
  }

  async function typeInEditor(p: Page, text: string) {
    await p.locator('.cm-content').click();
    await p.keyboard.press('Control+End');
    await p.keyboard.type(text);
  }

  it('never crosses tabs: each tab undoes only its own typing', async () => {
    // By place: a tab's title follows its first line as undo changes it.
    const [alpha, beta] = [page.locator('.tabBarTab').nth(0), page.locator('.tabBarTab').nth(1)];
    await typeInEditor(page, 'alpha');
    await page.locator('.tabBarNewBtn').click();
    await typeInEditor(page, 'beta');
    await alpha.click();
    await poll(() => editorText(page)).toBe('alpha');
    await typeInEditor(page, ' 1');

    const alphaTexts = await undoAll(page);
    expect(alphaTexts.at(-1)).toBe('');
    for (const text of alphaTexts) expect('alpha 1').toContain(text);

    await beta.click();
    await poll(() => editorText(page)).toBe('beta');
    const betaTexts = await undoAll(page);
    expect(betaTexts.at(-1)).toBe('');
    for (const text of betaTexts) expect('beta').toContain(text);

    // The untouched tab kept what undo left it; the session holds each tab's own text.
    await alpha.click();
    await poll(() => editorText(page)).toBe('');
    await poll(async () => (await stored(page))?.tabs.map((t) => t.content)).toEqual(['', '']);
  });
});
