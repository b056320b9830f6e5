// Notebook files through the fake host's choosers and file service: open,
// open recent, save and save as from the keys, the tab menu and the
// application menu; their failures; the recent files and the menu bar
// rebuilt with them.

import { describe, expect, it } from 'vitest';
import { freshPlain, harness, page, poll, sessionKey, titles as titlesOf } from './appPages';
import {
  calls,
  editorText as editorTextOf,
  loadFresh,
  pasteText,
  type AppMenuEntry,
} from './harness';

const recentKey = 'quorvell.recentFiles.v1';
const filters = [{ name: 'Quorvell notebook', extensions: ['quor'] }];
const utf8 = (text: string) => [...new TextEncoder().encode(text)];

const titles = () => titlesOf(page);
const shownTitle = () => page.locator('.tabBarTab--active .tabBarTabTitle').textContent();
const dirtyTitles = () => page.locator('.tabBarTab--dirty .tabBarTabTitle').allTextContents();
const editorText = () => editorTextOf(page);
const storedRecent = () =>
  page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? 'null') as unknown, recentKey);
const hostCalls = async (cmd: string) =>
  (await calls(page)).filter((call) => call.cmd === cmd).map((call) => call.args as unknown);
const messages = () => page.evaluate(() => window.__fakeHost.messages);
const writes = () => page.evaluate(() => window.__fakeHost.writes);
const appMenus = () => page.evaluate(() => window.__fakeHost.appMenus);

/** What the choosers answer: a value, or `{ error }` for a failure. */
async function answerDialogs(answers: Record<string, unknown>) {
  await page.evaluate((given) => {
    for (const [cmd, answer] of Object.entries(given)) {
      const failure = typeof answer === 'object' && answer !== null && 'error' in answer;
      window.__fakeHost.answers[cmd] = failure ? (answer as { error: string }) : { value: answer };
    }
  }, answers);
}
async function putFiles(files: Record<string, number[] | string>) {
  await page.evaluate((given) => Object.assign(window.__fakeHost.files, given), files);
}
const chooseAppMenuItem = (id: string) =>
  page.evaluate((item) => window.__fakeHost.chooseAppMenuItem(item), id);

/** Presses a key with the editor focused, as a user does. */
async function press(key: string) {
  await page.locator('.cm-content').focus();
  await page.keyboard.press(key);
}

/** The Open Recent entries of the last installed menu bar. */
async function recentEntries(): Promise<AppMenuEntry[]> {
  const menus = await appMenus();
  const file = menus.at(-1)![1] as { items: AppMenuEntry[] };
  return (file.items[1] as { items: AppMenuEntry[] }).items;
}

describe('opening', () => {
  it('opens the chosen file in a new tab: no mark, line feeds, dirty when it had CRs; first in Open Recent', async () => {
    await pasteText(page, 'kept = 1');
    await answerDialogs({ 'dialog|open': '/home/ana/notes.quor' });
    await putFiles({ '/home/ana/notes.quor': [0xef, 0xbb, 0xbf, ...utf8('a = 1\r\nb = 2')] });
    await press('Control+o');
    await poll(titles).toEqual(['kept = 1', 'notes.quor']);
    expect(await hostCalls('dialog|open')).toEqual([
      { multiple: false, directory: false, filters, title: 'Open notebook' },
    ]);
    expect(await shownTitle()).toBe('notes.quor');
    await poll(editorText).toBe('a = 1\nb = 2');
    // The editor's line feeds differ from the file's CRLF.
    await poll(dirtyTitles).toContain('notes.quor');
    expect(await storedRecent()).toEqual(['/home/ana/notes.quor']);
    await poll(recentEntries).toEqual([{ id: 'file-open-recent-0', text: '1. notes.quor' }]);

    // Save writes the file in place, as the editor holds it.
    await press('Control+s');
    await poll(writes).toEqual([{ path: '/home/ana/notes.quor', bytes: utf8('a = 1\nb = 2') }]);
    expect(await hostCalls('dialog|save')).toEqual([]);
    await poll(dirtyTitles).toEqual(['kept = 1']);
  });

  it('opens a file that is open already in a second tab; a list from the chooser gives its first path', async () => {
    await answerDialogs({ 'dialog|open': ['/n/plan.quor', '/n/other.quor'] });
    await putFiles({ '/n/plan.quor': utf8('x = 2') });
    await press('Control+o');
    await poll(titles).toEqual(['Untitled', 'plan.quor']);
    await chooseAppMenuItem('file-open');
    await poll(titles).toEqual(['Untitled', 'plan.quor', 'plan.quor']);
    // The session is written after the change is painted.
    const storedPaths = () =>
      page.evaluate(
        (key) =>
          (
            JSON.parse(localStorage.getItem(key) ?? 'null') as {
              tabs: { filePath?: string }[];
            } | null
          )?.tabs.map((tab) => tab.filePath),
        sessionKey,
      );
    await poll(storedPaths).toEqual([undefined, '/n/plan.quor', '/n/plan.quor']);
    expect(await storedRecent()).toEqual(['/n/plan.quor']);
  });

  it.each([null, '', []])('does nothing when the chooser answers %j', async (answer) => {
    await answerDialogs({ 'dialog|open': answer });
    const installed = (await appMenus()).length;
    await press('Control+o');
    await poll(() => hostCalls('dialog|open')).toHaveLength(1);
    expect(await titles()).toEqual(['Untitled']);
    expect(await messages()).toEqual([]);
    expect(await storedRecent()).toBeNull();
    expect(await appMenus()).toHaveLength(installed);
  });

  it('opens a recent file from the menu and moves it to the top', async () => {
    await loadFresh(harness, page, {
      stored: { [recentKey]: JSON.stringify(['/n/a.quor', 'C:\\n\\b.quor']) },
    });
    await putFiles({ 'C:\\n\\b.quor': utf8('b') });
    await poll(recentEntries).toEqual([
      { id: 'file-open-recent-0', text: '1. a.quor' },
      { id: 'file-open-recent-1', text: '2. b.quor' },
    ]);
    await chooseAppMenuItem('file-open-recent-1');
    await poll(titles).toEqual(['Untitled', 'b.quor']);
    expect(await storedRecent()).toEqual(['C:\\n\\b.quor', '/n/a.quor']);
    await poll(recentEntries).toEqual([
      { id: 'file-open-recent-0', text: '1. b.quor' },
      { id: 'file-open-recent-1', text: '2. a.quor' },
    ]);
  });
});

describe('failures', () => {
  it.each<[string, Record<string, unknown>, Record<string, number[] | string>, string]>([
    ['the chooser', { 'dialog|open': { error: 'the chooser broke' } }, {}, 'the chooser broke'],
    [
      'reading',
      { 'dialog|open': '/n/a.quor' },
      { '/n/a.quor': 'Permission denied' },
      'Permission denied',
    ],
  ])('of %s: "Open failed", no tab, the list unchanged', async (_, answers, files, text) => {
    await answerDialogs(answers);
    await putFiles(files);
    await press('Control+o');
    await poll(messages).toEqual([{ message: text, title: 'Open failed', kind: 'error' }]);
    expect(await titles()).toEqual(['Untitled']);
    expect(await storedRecent()).toBeNull();
  });

  it('of a recent file: the entry goes from the list first, then "Open recent failed" says why', async () => {
    const refused = 'forbidden path: /etc/plan.quor';
    await loadFresh(harness, page, {
      stored: { [recentKey]: JSON.stringify(['/n/a.quor', '/etc/plan.quor']) },
    });
    await putFiles({ '/etc/plan.quor': refused });
    await poll(recentEntries).toHaveLength(2);
    // What the list holds when the box is asked for.
    await page.evaluate((key) => {
      const ipc = window.__QUORVELL_IPC__!;
      const invoke = ipc.invoke.bind(ipc);
      const record = window as unknown as { __listAtMessage: string | null };
      ipc.invoke = (cmd, args) => {
        if (cmd === 'dialog|message') record.__listAtMessage = localStorage.getItem(key);
        return invoke(cmd, args);
      };
    }, recentKey);
    await chooseAppMenuItem('file-open-recent-1');
    await poll(messages).toEqual([
      { message: refused, title: 'Open recent failed', kind: 'error' },
    ]);
    expect(
      await page.evaluate(() => (window as unknown as { __listAtMessage: string }).__listAtMessage),
    ).toBe('["/n/a.quor"]');
    await poll(recentEntries).toEqual([{ id: 'file-open-recent-0', text: '1. a.quor' }]);
    expect(await titles()).toEqual(['Untitled']);
  });

  it('of a write: "Save failed", and the tab stays dirty without a path', async () => {
    await pasteText(page, 'draft');
    await answerDialogs({ 'dialog|save': '/etc/draft.quor' });
    await putFiles({ '/etc/draft.quor': 'forbidden path: /etc/draft.quor' });
    await press('Control+s');
    await poll(messages).toEqual([
      { message: 'forbidden path: /etc/draft.quor', title: 'Save failed', kind: 'error' },
    ]);
    expect(await dirtyTitles()).toEqual(['draft']);
    expect(await storedRecent()).toBeNull();
    expect(await writes()).toEqual([]);
  });
});

describe('saving', () => {
  it('asks for a tab without a file, offering its title as a notebook name; cancelling changes nothing', async () => {
    await pasteText(page, 'budget');
    await poll(shownTitle).toBe('budget');
    await press('Control+s');
    await poll(() => hostCalls('dialog|save')).toEqual([
      { filters, defaultPath: 'budget.quor', title: 'Save notebook' },
    ]);
    expect(await writes()).toEqual([]);
    expect(await dirtyTitles()).toEqual(['budget']);

    await answerDialogs({ 'dialog|save': '/n/money' });
    await chooseAppMenuItem('file-save');
    // The chosen path is used as typed.
    await poll(writes).toEqual([{ path: '/n/money', bytes: utf8('budget') }]);
    await poll(titles).toEqual(['money']);
    expect(await dirtyTitles()).toEqual([]);
    expect(await storedRecent()).toEqual(['/n/money']);
  });

  it('Save As… always asks, starting at the file; the tab takes the new name and the list gets it first', async () => {
    await answerDialogs({ 'dialog|open': '/n/plan.quor', 'dialog|save': '/n/plan 2.quor' });
    await putFiles({ '/n/plan.quor': utf8('p = 1') });
    await press('Control+o');
    await poll(titles).toEqual(['Untitled', 'plan.quor']);
    await press('Control+Shift+S');
    await poll(writes).toEqual([{ path: '/n/plan 2.quor', bytes: utf8('p = 1') }]);
    expect(await hostCalls('dialog|save')).toEqual([
      { filters, defaultPath: '/n/plan.quor', title: 'Save notebook' },
    ]);
    await poll(titles).toEqual(['Untitled', 'plan 2.quor']);
    expect(await storedRecent()).toEqual(['/n/plan 2.quor', '/n/plan.quor']);
  });

  it('saves the tab whose menu was used, with its own text, not the shown one', async () => {
    await pasteText(page, 'first');
    await page.locator('.tabBarNewBtn').click();
    await pasteText(page, 'second');
    await poll(titles).toEqual(['first', 'second']);
    await answerDialogs({ 'dialog|save': '/n/first.quor' });
    const popups = () => page.evaluate(() => window.__fakeHost.popups);
    await page.locator('.tabBarTab').first().click({ button: 'right' });
    await poll(popups).toHaveLength(1);
    expect((await popups())[0]!.slice(0, 3)).toEqual([
      { id: 'tabbar-save', text: 'Save' },
      { id: 'tabbar-save-as', text: 'Save As…' },
      'Separator',
    ]);
    await page.evaluate(() => window.__fakeHost.choose('tabbar-save'));
    await poll(writes).toEqual([{ path: '/n/first.quor', bytes: utf8('first') }]);
    await poll(titles).toEqual(['first.quor', 'second']);
    expect(await shownTitle()).toBe('second');
    expect(await dirtyTitles()).toEqual(['second']);
  });
});

describe('the menu bar', () => {
  it('is installed once at start with every menu, item, id and key, and Empty without recent files', async () => {
    await poll(appMenus).toHaveLength(1);
    expect((await appMenus())[0]).toEqual<AppMenuEntry[]>([
      {
        text: 'Quorvell',
        items: [
          { id: 'about', text: 'About Quorvell' },
          'Separator',
          { id: 'settings', text: 'Settings', accelerator: 'CmdOrCtrl+,' },
          {
            id: 'keyboard-shortcuts',
            text: 'Keyboard shortcuts',
            accelerator: 'CmdOrCtrl+Shift+H',
          },
          { id: 'check-updates', text: 'Check for Updates…' },
          'Separator',
          'Quit',
        ],
      },
      {
        text: 'File',
        items: [
          { id: 'file-open', text: 'Open…', accelerator: 'CmdOrCtrl+O' },
          {
            text: 'Open Recent',
            items: [{ id: 'file-open-recent-empty', text: 'Empty', enabled: false }],
          },
          'Separator',
          { id: 'file-save', text: 'Save', accelerator: 'CmdOrCtrl+S' },
          { id: 'file-save-as', text: 'Save As…', accelerator: 'CmdOrCtrl+Shift+S' },
        ],
      },
      {
        text: 'Edit',
        items: ['Undo', 'Redo', 'Separator', 'Cut', 'Copy', 'Paste', 'SelectAll'],
      },
    ]);
  });

  it('opens the about box, and checks for updates saying so when up to date', async () => {
    await poll(appMenus).toHaveLength(1);
    await chooseAppMenuItem('about');
    await poll(() => page.locator('dialog.aboutDialog[open]').count()).toBe(1);
    await page.keyboard.press('Escape');
    const checks = async () => (await hostCalls('updater|check')).length;
    // The silent check at start-up, then the menu's.
    await poll(checks).toBe(1);
    await chooseAppMenuItem('check-updates');
    await poll(messages).toEqual([
      {
        message: 'You are running the latest version of Quorvell.',
        title: 'No update',
        kind: 'info',
      },
    ]);
    expect(await checks()).toBe(2);
  });

  it('opens the settings and the shortcut list, and is not rebuilt by tabs or settings', async () => {
    await poll(appMenus).toHaveLength(1);
    await chooseAppMenuItem('settings');
    await poll(() => page.locator('dialog.settingsDialog[open]').count()).toBe(1);
    await chooseAppMenuItem('keyboard-shortcuts');
    await poll(() => page.locator('dialog.helpDialog[open]').count()).toBe(1);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await page.locator('.tabBarNewBtn').click();
    await pasteText(page, 'typed');
    await poll(titles).toEqual(['Untitled', 'typed']);
    expect(await appMenus()).toHaveLength(1);
  });

  it('is rebuilt after each change of the list, even when its order stays', async () => {
    await answerDialogs({ 'dialog|save': '/n/a.quor' });
    await pasteText(page, 'a');
    await press('Control+s');
    await poll(appMenus).toHaveLength(2);
    await press('Control+s');
    await poll(writes).toHaveLength(2);
    await poll(appMenus).toHaveLength(3);
    expect(await recentEntries()).toEqual([{ id: 'file-open-recent-0', text: '1. a.quor' }]);
  });
});

describe('in a plain browser', () => {
  it('has no menu bar and no Save in the tab menu', async () => {
    const plain = await freshPlain();
    await plain.locator('.tabBarTab').first().click({ button: 'right' });
    await plain.locator('.tabBarContextMenu').waitFor();
    expect(
      await plain.locator('.tabBarContextMenu [role="menuitem"]').allTextContents(),
    ).not.toContain('Save');
  });
});
