// The page around the tabs: each tab's evaluation banner, the file-path
// notice, the page's own keys, the settings dialog with the colour scheme,
// the shortcut list, and where the keyboard focus goes.

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { freshPlain, harness, page, poll, sessionKey, titles } from './appPages';
import { editorText, evaluations, loadFresh, openPage, pasteText } from './harness';

const settingsKey = 'quorvell.appSettings.v1';
const tabAt = (p: Page, index: number) => p.locator('.tabBarTab').nth(index);
const banner = (p: Page) => p.locator('.notebookGlobalError[role="alert"] .notebookGlobalErrorPre');
const storedSettings = (p: Page) => p.evaluate((key) => localStorage.getItem(key), settingsKey);

describe('the evaluation banner', () => {
  const hold = (on: boolean) => page.evaluate((held) => (window.__fakeHost.hold = held), on);

  it("belongs to its tab: shown again with the tab, until the tab's next answer, and gone with the tab", async () => {
    const failure = 'Command evaluate_notebook not allowed by ACL';
    await pasteText(page, 'FAIL');
    await poll(() => banner(page).allTextContents()).toEqual([failure]);

    await page.locator('.tabBarNewBtn').click();
    expect(await banner(page).count()).toBe(0);
    await poll(async () => (await evaluations(page)).at(-1)?.args.document).toBe('');

    // Its last failure comes back with the tab, before the tab's new evaluation answers.
    await hold(true);
    await tabAt(page, 0).click();
    expect(await banner(page).allTextContents()).toEqual([failure]);
    await pasteText(page, '1');
    await poll(() => page.evaluate(() => window.__fakeHost.held.length)).toBeGreaterThan(1);
    await page.evaluate(() => window.__fakeHost.held.splice(0).forEach((answer) => answer()));
    await poll(() => banner(page).count()).toBe(0);

    await pasteText(page, 'FAIL');
    await poll(() => page.evaluate(() => window.__fakeHost.held.length)).toBe(1);
    await page.evaluate(() => window.__fakeHost.held.splice(0).forEach((answer) => answer()));
    await poll(() => banner(page).count()).toBe(1);
    await page.locator('[aria-label="Close FAIL"]').click();
    await poll(() => titles(page)).toEqual(['Untitled 2']);
    // Reopened, it is a tab of its own with no failure yet.
    await page.keyboard.press('Control+Shift+T');
    await poll(() => titles(page)).toEqual(['Untitled 2', 'FAIL']);
    expect(await banner(page).count()).toBe(0);
  });
});

describe('the file-path notice', () => {
  let clocked: Page;
  beforeAll(async () => {
    clocked = await openPage(harness, { desktopHost: false });
  });
  afterAll(async () => {
    await clocked?.close();
  });

  const notice = () => clocked.locator('.notebookFilePathNotice[role="status"]');
  const showPath = async (index: number) => {
    await tabAt(clocked, index).click({ button: 'right' });
    await clocked.getByRole('menuitem', { name: 'Show file path' }).click();
  };

  it('shows a path for six seconds; the same path again keeps its timer, another path starts one', async () => {
    const start = new Date('2030-01-01T00:00:00Z').getTime();
    await clocked.clock.install({ time: start });
    const file = (id: string, path: string) => ({
      id,
      title: path.slice(3),
      content: '',
      baseline: '',
      filePath: path,
    });
    await loadFresh(harness, clocked, {
      stored: {
        [sessionKey]: JSON.stringify({
          tabs: [
            file('a', '/n/a.quor'),
            file('b', '/n/b.quor'),
            { id: 'c', title: 'x', content: '', baseline: '' },
          ],
          activeTabId: 'a',
          closedTabs: [],
        }),
      },
    });

    await clocked.clock.pauseAt(start + 60_000);
    // The page-drawn menu: a separator before Show file path, which a tab without a path lacks.
    const entries = () =>
      clocked
        .locator('.tabBarContextMenu > *')
        .evaluateAll((all) =>
          all.map((e) => (e.className === 'tabBarContextMenuSep' ? '-' : e.textContent)),
        );
    await tabAt(clocked, 2).click({ button: 'right' });
    expect(await entries()).toEqual(['Duplicate tab']);
    await clocked.keyboard.press('Escape');
    await tabAt(clocked, 0).click({ button: 'right' });
    expect(await entries()).toEqual(['-', 'Show file path', 'Duplicate tab']);
    await clocked.getByRole('menuitem', { name: 'Show file path' }).click();
    expect(await notice().textContent()).toBe('Path: /n/a.quor');
    expect(await notice().getAttribute('aria-live')).toBe('polite');
    expect(await clocked.locator('.notebookFilePathNoticeLabel').textContent()).toBe('Path:');
    expect(await clocked.locator('.notebookFilePathNoticeCode').textContent()).toBe('/n/a.quor');

    await clocked.clock.runFor(3000);
    await showPath(0);
    await clocked.clock.runFor(2900);
    expect(await notice().count()).toBe(1);
    await clocked.clock.runFor(200);
    await poll(() => notice().count()).toBe(0);

    await showPath(0);
    await clocked.clock.runFor(3000);
    await showPath(1);
    await poll(() => notice().textContent()).toBe('Path: /n/b.quor');
    await clocked.clock.runFor(5900);
    expect(await notice().count()).toBe(1);
    await clocked.clock.runFor(200);
    await poll(() => notice().count()).toBe(0);
  });
});

describe("the page's keys", () => {
  /** Presses keys in the editor; whether the page took each one (its default prevented). */
  async function press(p: Page, keys: string[]): Promise<boolean[]> {
    await p.locator('.cm-content').focus();
    await p.evaluate(() => {
      const record = window as unknown as { __taken: boolean[] };
      record.__taken = [];
      window.addEventListener('keydown', (event) => {
        if (event.key.length === 1) record.__taken.push(event.defaultPrevented);
      });
    });
    for (const key of keys) await p.keyboard.press(key);
    return p.evaluate(() => (window as unknown as { __taken: boolean[] }).__taken);
  }

  it('takes Ctrl+T and Ctrl+W only as lower-case letters, Ctrl+Shift+T in either case', async () => {
    const taken = await press(page, [
      'Control+T', // Caps Lock on: nothing
      'Control+t',
      'Control+W', // Caps Lock on: nothing
      'Control+Shift+W',
      'Control+w',
      'Control+Shift+t', // Caps Lock on and Shift: reopens
      'Control+Shift+T',
    ]);
    expect(taken).toEqual([false, true, false, false, true, true, true]);
    // New tab, close it, then reopen it; the second reopen finds nothing left.
    await poll(() => titles(page)).toEqual(['Untitled', 'Untitled 2']);
    expect(await page.locator('.tabBarTab--active .tabBarTabTitle').textContent()).toBe(
      'Untitled 2',
    );
  });

  it('takes the file keys only on the desktop host, and never Ctrl+,', async () => {
    const keys = ['Control+o', 'Control+s', 'Control+Shift+S', 'Control+,'];
    expect(await press(page, keys)).toEqual([true, true, true, false]);
    expect(await press(await freshPlain(), keys)).toEqual([false, false, false, false]);
  });

  it('opens the shortcut list with Ctrl+Shift+H, above the settings dialog', async () => {
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.keyboard.press('Control+Shift+H');
    await poll(() => page.locator('dialog.helpDialog[open]').count()).toBe(1);
    expect(await page.locator('dialog.settingsDialog[open]').count()).toBe(1);
    await page.keyboard.press('Escape');
    await poll(() => page.locator('dialog.helpDialog[open]').count()).toBe(0);
    expect(await page.locator('dialog.settingsDialog[open]').count()).toBe(1);
  });
});

describe('the settings dialog', () => {
  const dialog = (p: Page) => p.locator('dialog.settingsDialog');
  const digits = (p: Page) => dialog(p).getByLabel('Decimal places');
  const open = async (p: Page) => {
    await p.getByRole('button', { name: 'Settings' }).click();
    await poll(() => dialog(p).evaluate((d: HTMLDialogElement) => d.open)).toBe(true);
  };
  const isClosed = (p: Page) =>
    poll(() => dialog(p).evaluate((d: HTMLDialogElement) => d.open)).toBe(false);
  const formats = async (p: Page) =>
    (await evaluations(p)).map(
      (call) => (call.args.resultFormat as { maximumFractionDigits: number }).maximumFractionDigits,
    );

  it('shows its fields in order, and the update items on the desktop host only', async () => {
    const plain = await freshPlain();
    for (const p of [page, plain]) {
      await open(p);
      expect(await dialog(p).locator('.settingsDialogLabel').allTextContents()).toEqual([
        'Appearance',
        'Decimal places',
        'Rounding',
        'Thousands separator',
        'Decimal separator',
      ]);
      expect(await dialog(p).getByLabel('Rounding').locator('option').allTextContents()).toEqual([
        "Half even (banker's)",
        'Half up',
        'Half down',
        'Toward zero',
        'Away from zero',
        'Floor',
        'Ceiling',
      ]);
      const updateItems = p === page;
      expect(await dialog(p).locator('.settingsDialogCheckboxHint').allTextContents()).toEqual([
        'When on, copying full line(s) with a single cursor appends the result (# →42). ' +
          'Multiple cursors use plain copy. Context menu still offers the opposite mode.',
        ...(updateItems ? ['Only applies to the installed app, not development builds.'] : []),
      ]);
      expect(await dialog(p).getByText('Check for updates when the app starts').count()).toBe(
        updateItems ? 1 : 0,
      );
      expect(await dialog(p).getByRole('button').allTextContents()).toEqual([
        ...(updateItems ? ['Check for updates…'] : []),
        'Cancel',
        'Save',
      ]);
    }
  });

  it.each([
    ['Escape', (p: Page) => p.keyboard.press('Escape')],
    ['Cancel', (p: Page) => dialog(p).getByRole('button', { name: 'Cancel' }).click()],
  ])('%s stores nothing, and the next opening shows the settings in force', async (_, close) => {
    await open(page);
    await digits(page).fill('5');
    await dialog(page).getByLabel('Rounding').selectOption('floor');
    await close(page);
    await isClosed(page);
    expect(await storedSettings(page)).toBeNull();
    await open(page);
    expect(await digits(page).inputValue()).toBe('2');
    expect(await dialog(page).getByLabel('Rounding').inputValue()).toBe('halfEven');
  });

  it('saves clamped decimal places and sends one evaluation for a new format, none for the same', async () => {
    await poll(() => formats(page)).toEqual([2]);
    await open(page);
    await digits(page).fill('40');
    await dialog(page).getByLabel('Thousands separator').selectOption('comma');
    await dialog(page).getByLabel('Decimal separator').selectOption('comma');
    await digits(page).press('Enter'); // submits the form
    await isClosed(page);
    expect(JSON.parse((await storedSettings(page))!)).toEqual({
      resultFormat: {
        maximumFractionDigits: 28,
        roundingMode: 'halfEven',
        thousandSeparator: 'comma',
        decimalSeparator: 'comma',
      },
      smartCopyAsDefault: false,
      colorScheme: 'auto',
      checkUpdatesOnStartup: true,
    });
    await poll(() => formats(page)).toEqual([2, 28]);

    // Unchanged: written again, but no evaluation; the next change shows there was none.
    await page.evaluate((key) => localStorage.removeItem(key), settingsKey);
    await open(page);
    expect(await digits(page).inputValue()).toBe('28');
    await dialog(page).getByRole('button', { name: 'Save' }).click();
    await isClosed(page);
    expect(await storedSettings(page)).not.toBeNull();
    await open(page);
    await digits(page).fill('');
    await dialog(page).getByRole('button', { name: 'Save' }).click();
    await poll(() => formats(page)).toEqual([2, 28, 0]);

    await open(page);
    await digits(page).fill('2.5');
    await dialog(page).getByRole('button', { name: 'Save' }).click();
    await poll(() => formats(page)).toEqual([2, 28, 0, 2]);
  });

  // Typed over a 5, key by key: the browser shows each bad text as an empty value.
  it.each([
    ['"3e"', 3, ['3', 'e']],
    ['"e"', 5, ['e']],
    ['"-"', 5, ['-']],
    // "1e99" before it is a number, saved clamped.
    ['"1e999"', 28, ['1', 'e', '9', '9', '9']],
    ['nothing', 0, ['Backspace']],
    ['"e" erased again', 0, ['e', 'Backspace']],
  ])('saves the decimal places typed as %s as %i', async (_, saved, keys) => {
    await poll(() => formats(page)).toEqual([2]);
    await open(page);
    await digits(page).fill('5');
    await digits(page).press('Control+A');
    for (const key of keys) await digits(page).press(key);
    await dialog(page).getByRole('button', { name: 'Save' }).click();
    await isClosed(page);
    expect(JSON.parse((await storedSettings(page))!)).toMatchObject({
      resultFormat: { maximumFractionDigits: saved },
    });
    await poll(() => formats(page)).toEqual([2, saved]);
  });

  it('stays open with the edits and puts nothing in force when the settings cannot be stored', async () => {
    await poll(() => formats(page)).toEqual([2]);
    await page.evaluate((key) => {
      // eslint-disable-next-line @typescript-eslint/unbound-method -- called on its storage below
      const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (this: Storage, name: string, value: string) {
        if (name === key)
          throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
        setItem.call(this, name, value);
      };
    }, settingsKey);
    await open(page);
    await digits(page).fill('4');
    await dialog(page).getByRole('button', { name: 'Save' }).click();
    expect(await dialog(page).evaluate((d: HTMLDialogElement) => d.open)).toBe(true);
    expect(await digits(page).inputValue()).toBe('4');
    // Cancel closes as usual; the format in force is still the old one.
    await dialog(page).getByRole('button', { name: 'Cancel' }).click();
    await isClosed(page);
    await pasteText(page, '1');
    await poll(() => formats(page)).toEqual([2, 2]);
  });

  it('follows the system while automatic, and not once light or dark is chosen', async () => {
    const plain = await freshPlain();
    const dark = () => plain.evaluate(() => document.documentElement.classList.contains('dark'));
    const scheme = () => plain.evaluate(() => document.documentElement.style.colorScheme);
    await plain.emulateMedia({ colorScheme: 'dark' });
    await poll(dark).toBe(true);
    expect(await scheme()).toBe('dark');
    await plain.emulateMedia({ colorScheme: 'light' });
    await poll(dark).toBe(false);
    expect(await scheme()).toBe('light');

    await open(plain);
    await dialog(plain).getByLabel('Appearance').selectOption('dark');
    await dialog(plain).getByRole('button', { name: 'Save' }).click();
    await poll(dark).toBe(true);
    await plain.emulateMedia({ colorScheme: 'dark' });
    await plain.emulateMedia({ colorScheme: 'light' });
    expect(await dark()).toBe(true);

    // Applied before the first render at the next start.
    await plain.reload();
    expect(await plain.evaluate(() => document.documentElement.className)).toBe('dark');
    await plain.emulateMedia({ colorScheme: 'no-preference' });
  });
});

describe('the shortcut list', () => {
  const help = (p: Page) => p.locator('dialog.helpDialog');
  const keysOf = (p: Page, section: number) =>
    help(p).locator('.helpDialogSection').nth(section).locator('.helpDialogKbd').allTextContents();

  it('lists the three sections with the keys as written elsewhere than on a Mac', async () => {
    await page.getByRole('button', { name: 'Shortcuts' }).click();
    await poll(() => help(page).evaluate((d: HTMLDialogElement) => d.open)).toBe(true);
    expect(await help(page).locator('.helpDialogTitle').textContent()).toBe('Keyboard shortcuts');
    expect(await help(page).locator('.helpDialogSectionTitle').allTextContents()).toEqual([
      'Tabs & app',
      'Find & replace',
      'Editing',
    ]);
    expect(
      await help(page).locator('.helpDialogTable').first().locator('th').allTextContents(),
    ).toEqual(['Shortcut', 'Action']);
    expect(await keysOf(page, 0)).toEqual([
      'Ctrl+T',
      'Ctrl+W',
      'Ctrl+Shift+T',
      'Ctrl+O',
      'Ctrl+S',
      'Ctrl+Shift+S',
      'Ctrl+,',
      'Ctrl+Shift+H',
    ]);
    expect(await keysOf(page, 1)).toHaveLength(8);
    expect(await keysOf(page, 2)).toEqual([
      'Ctrl+Z',
      'Ctrl+Y',
      'Ctrl+Alt+↑ / ↓',
      'Tab / Shift+Tab',
      'Ctrl+/',
      'Ctrl+Shift+K',
      'Ctrl+]',
      'Ctrl+[',
      'Ctrl+Space',
    ]);
    const rows = await help(page)
      .locator('tbody tr')
      .evaluateAll((all) =>
        all.map((row) => [...row.children].map((cell) => cell.textContent).join(' | ')),
      );
    expect(rows).toContain(
      'Esc | Close find/replace panel or Go to line dialog (while its fields are focused)',
    );
    expect(rows).toContain('Ctrl+Shift+S | Save notebook as… (desktop app)');
    await help(page).getByRole('button', { name: 'Close' }).click();
    await poll(() => help(page).evaluate((d: HTMLDialogElement) => d.open)).toBe(false);
  });

  it('shows the Mac keys on a Mac', async () => {
    const mac = await harness.browser.newPage();
    try {
      await mac.addInitScript(() =>
        Object.defineProperty(Navigator.prototype, 'platform', { get: () => 'MacIntel' }),
      );
      await loadFresh(harness, mac);
      await mac.getByRole('button', { name: 'Shortcuts' }).click();
      expect(await keysOf(mac, 0)).toEqual(['⌘T', '⌘W', '⌘⇧T', '⌘O', '⌘S', '⌘⇧S', '⌘,', '⌘⇧H']);
      expect(await keysOf(mac, 1)).toEqual(['⌘F', '⌘G', '⌘⇧G', 'F3', '⎋', '⌘⌥G', '⌘D', '⌘⇧L']);
      expect((await keysOf(mac, 2)).slice(0, 3)).toEqual(['⌘Z', '⌘⇧Z', '⌘⌥↑ / ⌘⌥↓']);
      expect((await keysOf(mac, 2)).at(-1)).toBe('⌃Space / ⌃⇧Space / ⌥.');
    } finally {
      await mac.close();
    }
  });
});

describe('the keyboard focus', () => {
  /** What has the focus: the editor, the new-tab button, or another element by its tag. */
  const focused = () =>
    page.evaluate(() => {
      const active = document.activeElement;
      if (active?.matches('.cm-content')) return 'editor';
      if (active?.matches('.tabBarNewBtn')) return 'new-tab button';
      return active?.tagName ?? 'nothing';
    });
  const openDialogs = () => page.locator('dialog[open]').count();
  const button = (name: string) => page.getByRole('button', { name });
  const newTabButton = () => page.locator('.tabBarNewBtn');
  const blur = () => page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  const fromButton = (name: string) => () => button(name).click();
  const aboutFromMenu = async () => {
    await blur();
    await page.evaluate(() => window.__fakeHost.chooseAppMenuItem('about'));
  };

  it('is in the editor after start-up: typing goes to the text', async () => {
    await poll(focused).toBe('editor');
    await page.keyboard.type('zzz');
    expect(await editorText(page)).toBe('zzz');
  });

  it.each([
    ['settings, cancelled', fromButton('Settings'), 'Cancel'],
    ['settings, saved', fromButton('Settings'), 'Save'],
    ['settings, closed with Escape', fromButton('Settings'), 'Escape'],
    ['the shortcut list, closed', fromButton('Shortcuts'), 'Close'],
    ['the shortcut list, closed with Escape', fromButton('Shortcuts'), 'Escape'],
    ['the about box, opened while nothing had the focus, closed', aboutFromMenu, 'Close'],
  ])('goes back to the editor when %s', async (_, openDialog, closer) => {
    await openDialog();
    await poll(openDialogs).toBe(1);
    if (closer === 'Escape') await page.keyboard.press('Escape');
    else await page.locator('dialog[open]').getByRole('button', { name: closer }).click();
    await poll(openDialogs).toBe(0);
    await poll(focused).toBe('editor');
    await page.keyboard.type('x');
    expect(await editorText(page)).toBe('x');
  });

  it('stays in the dialog below when the one above it closes', async () => {
    await button('Settings').click();
    const digits = page.locator('dialog.settingsDialog').getByLabel('Decimal places');
    await digits.focus();
    await page.keyboard.press('Control+Shift+H');
    await poll(openDialogs).toBe(2);
    await page.keyboard.press('Escape');
    await poll(openDialogs).toBe(1);
    expect(await digits.evaluate((field) => field === document.activeElement)).toBe(true);
  });

  // The page's boxes as the shell shows them: "Open failed" after a refused
  // chooser, and the question before a tab with changes closes.
  const openFails = async () => {
    await page.evaluate(() => {
      window.__fakeHost.answers['dialog|open'] = { error: 'Permission denied' };
      window.__fakeHost.chooseAppMenuItem('file-open');
    });
    await poll(() => page.evaluate(() => window.__fakeHost.messages.length)).toBe(1);
  };
  const closeDirtyTab = async () => {
    await page.keyboard.type('draft');
    await page.evaluate(() => (window.__fakeHost.askAnswer = false));
    await page.locator('[aria-label="Close draft"]').click();
    await poll(() => page.evaluate(() => window.__fakeHost.asks.length)).toBe(1);
  };

  it.each([
    ['nothing has the focus', openFails, blur, 'editor'],
    ['the focus is where the box found it', closeDirtyTab, async () => {}, 'editor'],
    [
      'the focus went elsewhere meanwhile',
      openFails,
      () => newTabButton().focus(),
      'new-tab button',
    ],
  ])('after a box of the shell closes, when %s', async (_, showBox, meanwhile, endsIn) => {
    await page.evaluate(() => (window.__fakeHost.holdBoxes = true));
    await showBox();
    await poll(() => page.evaluate(() => window.__fakeHost.heldBoxes.length)).toBe(1);
    await meanwhile();
    // Returns once the page has run everything the closing box set off.
    await page.evaluate(async () => {
      window.__fakeHost.heldBoxes.splice(0).forEach((close) => close());
      await new Promise((done) => setTimeout(done, 0));
    });
    expect(await focused()).toBe(endsIn);
  });
});
