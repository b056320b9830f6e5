import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { LineKindDto, NotebookEvaluationDto } from '../../src/editor/notebookTypes';
import {
  calls,
  loadPage,
  openPage,
  startFixtureServer,
  startHarness,
  type PageHarness,
  poll,
} from './harness';

let harness: PageHarness;
let fixtures: Awaited<ReturnType<typeof startFixtureServer>>;
let page: Page;
const fixtureUrl = () => fixtures.url('editorCopyAndSearch.html');

beforeAll(async () => {
  harness = await startHarness();
  fixtures = await startFixtureServer();
  page = await openPage(harness, {
    url: fixtureUrl(),
    permissions: ['clipboard-read', 'clipboard-write'],
  });
});
beforeEach(async () => {
  await loadPage(harness, page, fixtureUrl());
  await page.evaluate(() => navigator.clipboard.writeText('untouched'));
});
afterAll(async () => {
  await fixtures?.close();
  await harness?.close();
});

const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
const documentText = () => page.evaluate(() => window.__editorFixture.view.state.doc.toString());

// Offsets: line 1 is 0–7, line 2 8–13, line 3 14–21, line 4 22–23.
const notebook = 'x = 5kg\ny = 2\n// note\nz';
const line = (
  lineNumber: number,
  kind: LineKindDto,
  resultText: string | null,
  message: string | null,
) => ({
  id: lineNumber - 1,
  lineNumber,
  source: notebook.split('\n')[lineNumber - 1]!,
  kind,
  resultText,
  message,
  availableVariables: [],
});
const reply: NotebookEvaluationDto = {
  lines: [
    line(1, { type: 'assignment', name: 'x' }, '5kg', null),
    line(2, { type: 'assignment', name: 'y' }, '2', null),
    line(3, { type: 'comment' }, null, null),
    line(4, { type: 'error' }, null, 'z'),
  ],
};

type Ranges = [number, number][];

async function show(
  ranges: Ranges,
  options: {
    smartCopyAsDefault?: boolean;
    reply?: NotebookEvaluationDto | null;
    text?: string;
  } = {},
) {
  await page.evaluate(
    ({ text, ranges, smartCopyAsDefault, reply }) => {
      const fixture = window.__editorFixture;
      fixture.setSettings({ smartCopyAsDefault });
      return fixture.show(text, ranges, reply);
    },
    {
      text: options.text ?? notebook,
      ranges,
      smartCopyAsDefault: options.smartCopyAsDefault ?? true,
      reply: options.reply === undefined ? reply : options.reply,
    },
  );
}

describe('copying with the keyboard', () => {
  it.each<[string, Ranges, boolean, NotebookEvaluationDto | null, string]>([
    ['a cursor: its line and result', [[2, 2]], true, reply, 'x = 5kg # →5kg'],
    ['lines 1 and 2 with the break', [[0, 14]], true, reply, 'x = 5kg # →5kg\ny = 2 # →2\n'],
    ['a selection ending inside a line', [[0, 10]], true, reply, 'x = 5kg\ny '],
    ['a selection starting inside a line', [[4, 13]], true, reply, '5kg\ny = 2'],
    [
      'two cursors: their lines, plain',
      [
        [0, 0],
        [9, 9],
      ],
      true,
      reply,
      'x = 5kg\ny = 2',
    ],
    [
      'two whole lines selected apart: plain',
      [
        [0, 7],
        [8, 13],
      ],
      true,
      reply,
      'x = 5kg\ny = 2',
    ],
    ['no reply in force: lines without results', [[0, 14]], true, null, 'x = 5kg\ny = 2\n'],
    ['the whole notebook', [[0, 23]], true, reply, 'x = 5kg # →5kg\ny = 2 # →2\n// note\nz # →z'],
    ['smart copy off: whole lines', [[0, 14]], false, reply, 'x = 5kg\ny = 2\n'],
    ['smart copy off: a cursor', [[2, 2]], false, reply, 'x = 5kg'],
  ])('%s', async (_, ranges, smartCopyAsDefault, inForce, copied) => {
    await show(ranges, { smartCopyAsDefault, reply: inForce });
    await page.keyboard.press('Control+c');
    await poll(clipboard).toBe(copied);
  });

  it('reads the setting at each copy, with the same editor', async () => {
    await show([[0, 8]], { smartCopyAsDefault: false });
    await page.keyboard.press('Control+c');
    await poll(clipboard).toBe('x = 5kg\n');
    await page.evaluate(() => window.__editorFixture.setSettings({ smartCopyAsDefault: true }));
    await page.keyboard.press('Control+c');
    await poll(clipboard).toBe('x = 5kg # →5kg\n');
  });

  it('cuts exactly the selected lines while the clipboard gets their results', async () => {
    await show([[0, 8]]);
    await page.keyboard.press('Control+x');
    await poll(clipboard).toBe('x = 5kg # →5kg\n');
    expect(await documentText()).toBe('y = 2\n// note\nz');
  });

  it('drags the plain text, so a line moved by dragging gains no comment', async () => {
    await show([[0, 8]]);
    const dragged = await page.evaluate(() => {
      const data = new DataTransfer();
      document
        .querySelector('.cm-line')!
        .dispatchEvent(new DragEvent('dragstart', { dataTransfer: data, bubbles: true }));
      return data.getData('Text');
    });
    expect(dragged).toBe('x = 5kg\n');
  });
});

const pageMenu = () => page.locator('.tabBarContextMenu');

/** A secondary click `dx` pixels into the line. */
async function rightClickLine(lineNumber: number, dx = 12) {
  const box = (await page
    .locator('.cm-line')
    .nth(lineNumber - 1)
    .boundingBox())!;
  const at = { x: Math.round(box.x + dx), y: Math.round(box.y + box.height / 2) };
  await page.mouse.click(at.x, at.y, { button: 'right' });
  return at;
}

describe('the page-drawn context menu', () => {
  it('opens at the pointer in the tab menus’ markup, the toggle naming the other mode', async () => {
    await show([[2, 2]], { smartCopyAsDefault: false });
    const at = await rightClickLine(2);
    await pageMenu().waitFor();
    expect(
      await pageMenu().evaluate((menu: HTMLElement) => ({
        role: menu.getAttribute('role'),
        left: menu.style.left,
        top: menu.style.top,
        insidePane: menu.parentElement!.className,
        entries: [...menu.children].map((entry) =>
          [
            entry.tagName,
            entry.className,
            entry.getAttribute('role'),
            entry.getAttribute('type'),
            entry.getAttribute('aria-hidden'),
            entry.textContent,
          ].join(' '),
        ),
      })),
    ).toEqual({
      role: 'menu',
      left: `${at.x}px`,
      top: `${at.y}px`,
      insidePane: 'notebookPaneScrollShell',
      entries: [
        'BUTTON tabBarContextMenuItem menuitem button  Cut',
        'BUTTON tabBarContextMenuItem menuitem button  Copy',
        'BUTTON tabBarContextMenuItem menuitem button  Paste',
        'DIV tabBarContextMenuSep separator  true ',
        'BUTTON tabBarContextMenuItem menuitem button  Copy with result',
      ],
    });

    await page.keyboard.press('Escape');
    await pageMenu().waitFor({ state: 'detached' });
    await page.evaluate(() => window.__editorFixture.setSettings({ smartCopyAsDefault: true }));
    await rightClickLine(1);
    await expect(pageMenu().getByRole('menuitem').last().textContent()).resolves.toBe(
      'Copy without result',
    );
  });

  it.each<[string, (p: Page) => Promise<unknown>]>([
    ['a press outside it', (p) => p.mouse.click(5, 5)],
    ['a press on the editor', (p) => p.locator('.cm-line').nth(3).click()],
    ['Escape', (p) => p.keyboard.press('Escape')],
  ])('closes on %s and not on a press inside it', async (_, close) => {
    await show([[2, 2]]);
    await rightClickLine(1);
    await page.locator('.tabBarContextMenuSep').click({ force: true });
    await pageMenu().waitFor();
    await close(page);
    await pageMenu().waitFor({ state: 'detached' });
  });

  it('moves to a second secondary click while open', async () => {
    await show([[2, 2]]);
    await rightClickLine(1);
    // Beside the open menu, which covers the start of the lines below.
    const at = await rightClickLine(3, 400);
    await poll(() => pageMenu().evaluate((menu: HTMLElement) => menu.style.top)).toBe(`${at.y}px`);
    expect(await pageMenu().count()).toBe(1);
  });

  it.each<[string, Ranges, boolean, string]>([
    [
      'plain by default: whole lines with results',
      [[0, 14]],
      false,
      'x = 5kg # →5kg\ny = 2 # →2\n',
    ],
    ['plain by default: a partial selection, plain', [[4, 10]], false, '5kg\ny '],
    ['smart by default: whole lines, plain', [[0, 14]], true, 'x = 5kg\ny = 2\n'],
    [
      'smart by default: two cursors, their plain lines',
      [
        [0, 0],
        [9, 9],
      ],
      true,
      'x = 5kg\ny = 2',
    ],
  ])(
    'toggle, %s; the menu closes and the editor has the focus',
    async (_, ranges, smart, copied) => {
      await show([[2, 2]], { smartCopyAsDefault: smart });
      await rightClickLine(1);
      // The toggle copies the selection of the moment it is chosen.
      await show(ranges, { smartCopyAsDefault: smart });
      await pageMenu().getByRole('menuitem').last().click();
      await poll(clipboard).toBe(copied);
      await pageMenu().waitFor({ state: 'detached' });
      expect(await page.evaluate(() => document.activeElement?.className)).toContain('cm-content');
    },
  );

  it('copies and cuts through the editing commands, and so through smart copy', async () => {
    await show([[0, 8]]);
    await rightClickLine(1);
    await pageMenu().getByRole('menuitem', { name: 'Copy', exact: true }).click();
    await poll(clipboard).toBe('x = 5kg # →5kg\n');
    await pageMenu().waitFor({ state: 'detached' });

    await page.evaluate(() => navigator.clipboard.writeText('untouched'));
    await rightClickLine(2);
    await show([[8, 14]]);
    await pageMenu().getByRole('menuitem', { name: 'Cut' }).click();
    await poll(clipboard).toBe('y = 2 # →2\n');
    expect(await documentText()).toBe('x = 5kg\n// note\nz');
  });

  it('leaves a secondary click on the result column to the web view', async () => {
    await show([[2, 2]]);
    const prevented = page.evaluate(
      () =>
        new Promise<boolean>((resolve) =>
          window.addEventListener('contextmenu', (event) => resolve(event.defaultPrevented), {
            once: true,
          }),
        ),
    );
    const column = (await page.locator('.cm-notebook-result-gutter').boundingBox())!;
    await page.mouse.click(column.x + column.width / 2, column.y + 8, { button: 'right' });
    expect(await prevented).toBe(false);
    expect(await pageMenu().count()).toBe(0);
  });
});

describe('the native context menu', () => {
  const menuCalls = async () =>
    (await calls(page))
      .filter(({ cmd }) => cmd !== 'evaluate_notebook')
      .map(({ cmd, args }) => [cmd, args] as [string, unknown]);

  it('makes the toggle, the edit items and the menu, pops it up, releases it, and the toggle copies', async () => {
    await show([[2, 2]], { smartCopyAsDefault: false });
    await page.evaluate(() => window.__editorFixture.setSettings({ nativeContextMenus: true }));
    await rightClickLine(1);
    await poll(async () => (await menuCalls()).at(-1)?.[0]).toBe('resources|close');
    expect(await pageMenu().count()).toBe(0);

    const made = await menuCalls();
    expect(made).toEqual([
      [
        'menu|new',
        {
          kind: 'MenuItem',
          options: { id: 'editor-copy-smart-toggle', text: 'Copy with result' },
          handler: { __channel__: 0 },
        },
      ],
      ['menu|new', { kind: 'Predefined', options: { item: 'Separator' } }],
      ['menu|new', { kind: 'Predefined', options: { item: 'Cut' } }],
      ['menu|new', { kind: 'Predefined', options: { item: 'Copy' } }],
      ['menu|new', { kind: 'Predefined', options: { item: 'Paste' } }],
      [
        'menu|new',
        {
          kind: 'Menu',
          options: {
            items: [
              [3, 'Predefined'],
              [4, 'Predefined'],
              [5, 'Predefined'],
              [2, 'Predefined'],
              [1, 'MenuItem'],
            ],
          },
        },
      ],
      ['menu|popup', { rid: 6, kind: 'Menu', window: 'main', at: null }],
      ['resources|close', { rid: 6 }],
    ]);

    // Chosen as the shell reports it: the state is the one of that moment.
    await show([[0, 14]], { smartCopyAsDefault: false });
    await page.evaluate(() =>
      window.__QUORVELL_IPC__!.deliver(0, { id: 'editor-copy-smart-toggle' }),
    );
    await poll(clipboard).toBe('x = 5kg # →5kg\ny = 2 # →2\n');
  });
});

describe('the match counter', () => {
  const label = () => page.locator('.cm-search-hit-count');
  const searchField = () => page.locator('.cm-search [name=search]');

  async function openSearch() {
    await page.locator('.cm-content').focus();
    await page.keyboard.press('Control+f');
    await searchField().waitFor();
  }
  /** The label's text and whether it sits just before the panel's close button. */
  const placed = () =>
    label().evaluate((count: HTMLElement) => ({
      text: count.hidden ? null : count.textContent,
      beforeClose: count.nextElementSibling?.getAttribute('name') === 'close',
      inPanel: count.parentElement!.matches('.cm-panel.cm-search'),
      live: count.getAttribute('aria-live'),
    }));

  it.each([
    [500_000, '500,000+ matches'],
    [499_999, '499,999 matches'],
    [1, '1 match'],
    [0, 'No matches'],
  ])('%i matches read %j, just before the close button', async (matches, text) => {
    await show([[0, 0]], { text: 'x'.repeat(matches) + 'y' });
    await openSearch();
    await searchField().press('x');
    await poll(placed).toEqual({ text, beforeClose: true, inPanel: true, live: 'polite' });
  });

  it('hides for an expression that does not compile and for an empty query', async () => {
    const shown = () => placed().then((p) => p.text);
    await show([[0, 0]], { text: 'a(b)' });
    await openSearch();
    await page.locator('.cm-search [name=re]').check();
    await searchField().press('b');
    await poll(shown).toBe('1 match');
    await searchField().press('Home');
    await searchField().press('(');
    await poll(shown).toBeNull();
    await searchField().press('End');
    await searchField().press(')');
    await poll(shown).toBe('1 match');
    await searchField().press('Control+a');
    await searchField().press('Backspace');
    await poll(shown).toBeNull();
  });

  it('counts the query as it is typed, before any key comes up', async () => {
    await show([[0, 0]], { text: 'ab ab b' });
    await openSearch();
    // Input alone, no key release and no "change": the panel takes the query all the same.
    await searchField().fill('b');
    await poll(() => label().textContent()).toBe('3 matches');
    await searchField().fill('ab');
    await poll(() => label().textContent()).toBe('2 matches');
  });

  it('recounts after edits, goes with the panel and comes back with a fresh count', async () => {
    await show([[0, 0]], { text: 'ab ab' });
    await openSearch();
    await searchField().press('a');
    await poll(() => label().textContent()).toBe('2 matches');
    await page.evaluate(() =>
      window.__editorFixture.view.dispatch({ changes: { from: 0, insert: 'a' } }),
    );
    await poll(() => label().textContent()).toBe('3 matches');

    await page.keyboard.press('Escape');
    await poll(() => label().count()).toBe(0);
    await page.evaluate(() => {
      const { view } = window.__editorFixture;
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: 'a' } });
    });
    await openSearch();
    await poll(placed).toEqual({
      text: '1 match',
      beforeClose: true,
      inPanel: true,
      live: 'polite',
    });
  });
});
