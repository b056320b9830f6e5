// Serves the built page on loopback and opens it in Debian's Chromium with a
// fake desktop host, which answers `evaluate_notebook` from a canned
// evaluator and can hold answers back so tests decide their order, hands out
// menu handles and keeps the page's channels so tests can choose menu items,
// answers the dialog service's questions as a test says, and when it says,
// and keeps files in memory for the file service.

import { chromium, type Browser, type Page } from 'playwright-core';
import { createServer, preview, type PreviewServer } from 'vite';
import { expect } from 'vitest';

const webRoot = new URL('../../', import.meta.url).pathname;

// Without the networking flags Chromium keeps dialling out of a closed network.
const chromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export interface PageHarness {
  browser: Browser;
  baseUrl: string;
  close(): Promise<void>;
}

/**
 * `scrollBars`: Chromium draws its scroll bars, as the web view does; by
 * default the headless browser hides them and they take no room.
 */
export async function startHarness(options: { scrollBars?: boolean } = {}): Promise<PageHarness> {
  const server: PreviewServer = await preview({
    root: webRoot,
    logLevel: 'silent',
    preview: { host: '127.0.0.1', port: 0, strictPort: false, open: false },
  });
  const address = server.httpServer.address();
  if (!address || typeof address === 'string') throw new Error('preview server has no port');
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    args: chromiumArgs,
    ignoreDefaultArgs: options.scrollBars ? ['--hide-scrollbars'] : [],
  });
  return {
    browser,
    baseUrl: `http://127.0.0.1:${address.port}/`,
    async close() {
      await browser.close();
      await new Promise<void>((resolve, reject) =>
        server.httpServer.close((error) => (error ? reject(error) : resolve())),
      );
    },
  };
}

/**
 * Serves the page's sources with pages of their own (tests/browser/fixtures/)
 * that put the page's components under owners the app does not have.
 */
export async function startFixtureServer(): Promise<{
  url(name: string): string;
  close(): Promise<void>;
}> {
  const server = await createServer({
    root: webRoot,
    logLevel: 'silent',
    server: { host: '127.0.0.1', port: 0, strictPort: false, hmr: false },
    // Found up front, so that no dependency discovered late reloads a page under test.
    optimizeDeps: { entries: ['tests/browser/fixtures/*.html'] },
  });
  await server.listen();
  const address = server.httpServer?.address();
  if (!address || typeof address === 'string') throw new Error('fixture server has no port');
  return {
    url: (name) => `http://127.0.0.1:${address.port}/tests/browser/fixtures/${name}`,
    close: () => server.close(),
  };
}

/** One `evaluate_notebook` call as the fake host saw it. */
export interface RecordedCall {
  cmd: string;
  args: { document: string; activeLineIndex: number; resultFormat: unknown };
  /** performance.now() in the page when the call arrived. */
  at: number;
}

declare global {
  interface Window {
    __fakeHost: {
      calls: RecordedCall[];
      /** While true, evaluation answers wait in `held` until released. */
      hold: boolean;
      held: (() => void)[];
      lastKeyAt: number;
      /** When set, answers every call in place of the canned evaluator. */
      reply?: (args: RecordedCall['args']) => unknown;
      /** The page callbacks handed over as channels, by channel id. */
      channels: ((payload: unknown) => void)[];
      /** While true, the dialog service's boxes stay open: their answers wait in `heldBoxes`. */
      holdBoxes: boolean;
      heldBoxes: (() => void)[];
      /** The host's questions and message boxes, as asked; questions get `askAnswer`. */
      asks: Record<string, unknown>[];
      askAnswer: boolean;
      messages: Record<string, unknown>[];
      /** Every popup menu shown, its entries as made; a popup answers at once. */
      popups: FakeMenuEntry[][];
      /** Chooses an item of the last popup by id (null: none), as the shell reports a choice. */
      choose(id: string | null): void;
      /** Handles given back through "resources|close". */
      released: number[];
      /** Answers for other service commands, by command; unlisted ones answer null. */
      answers: Record<string, FakeAnswer>;
      /** The file service's files by path, as bytes; a text fails reads and writes with it. */
      files: Record<string, number[] | string>;
      /** Every write, in order. */
      writes: { path: string; bytes: number[] }[];
      /** Every menu installed as the application menu, in order. */
      appMenus: AppMenuEntry[][];
      /** Chooses an item of the installed application menu by id. */
      chooseAppMenuItem(id: string): void;
    };
  }
}

/** A service command's answer: its value, or the shell's failure text. */
export type FakeAnswer = { value: unknown } | { error: string };

/** A menu entry as the fake host's popups list it. */
export type FakeMenuEntry = { id: string; text: string; enabled?: boolean } | 'Separator';

/** An application menu entry: an item, a submenu, or a predefined item by name. */
export type AppMenuEntry =
  | { id: string; text: string; accelerator?: string; enabled?: boolean }
  | { text: string; items: AppMenuEntry[] }
  | string;

// Runs in the page before its own scripts, as the shell's injected script does.
function installFakeHost() {
  // A tiny stand-in for the engine: numbers and `name = number` have results,
  // a line reading FAIL makes the whole call fail as a refused command would,
  // and any other word is an unknown name.
  const refusal = 'Command evaluate_notebook not allowed by ACL';
  function cannedReply(document: string) {
    const lines = document === '' ? [] : document.split('\n');
    if (lines.some((line) => line.trim() === 'FAIL')) return refusal;
    // Each line knows the names assigned above it, as the engine reports them.
    const known: string[] = [];
    return {
      lines: lines.map((source, id) => {
        const assignment = /^\s*([A-Za-z_]\w*)\s*=\s*(\S+)\s*$/.exec(source);
        const number = /^\s*(\d+(?:\.\d+)?)\s*$/.exec(source);
        const word = /[A-Za-z_]\w*/.exec(source);
        const kind =
          source.trim() === ''
            ? { type: 'empty' }
            : assignment
              ? { type: 'assignment', name: assignment[1] }
              : number
                ? { type: 'expression' }
                : { type: 'error' };
        const availableVariables = [...known];
        if (assignment && !known.includes(assignment[1]!)) known.push(assignment[1]!);
        return {
          id,
          lineNumber: id + 1,
          source,
          kind,
          resultText: assignment ? assignment[2] : number ? number[1] : null,
          message: kind.type === 'error' ? (word ? word[0] : 'Invalid') : null,
          availableVariables,
        };
      }),
    };
  }

  const host: Window['__fakeHost'] = {
    calls: [],
    hold: false,
    held: [],
    lastKeyAt: 0,
    channels: [],
    holdBoxes: false,
    heldBoxes: [],
    asks: [],
    askAnswer: true,
    messages: [],
    popups: [],
    choose: () => undefined,
    released: [],
    answers: {},
    files: {},
    writes: [],
    appMenus: [],
    chooseAppMenuItem: () => undefined,
  };

  // The menu and dialog services. Menu records get handles in call order, as
  // the shell's menu service gives them.
  interface MenuRecord {
    kind: string;
    options: {
      id?: string;
      text?: string;
      accelerator?: string;
      enabled?: boolean;
      item?: string;
      items?: [number, string][];
    };
    channel?: number;
  }
  interface ServiceArgs {
    kind?: string;
    options?: MenuRecord['options'];
    handler?: { __channel__: number };
    rid?: number;
    path?: string;
    data?: string;
  }
  const records = new Map<number, MenuRecord>();
  let nextMenuRid = 1;
  const entryOf = (rid: number): FakeMenuEntry => {
    const { kind, options } = records.get(rid)!;
    if (kind === 'Predefined') return 'Separator';
    const entry = { id: options.id!, text: options.text! };
    return options.enabled === undefined ? entry : { ...entry, enabled: options.enabled };
  };
  // As the shell hands them over: the menu's entries made before it, and
  // only the options the page gave.
  const treeOf = (rid: number): AppMenuEntry => {
    const { kind, options } = records.get(rid)!;
    if (kind === 'Predefined') return options.item!;
    if (kind === 'Submenu')
      return { text: options.text!, items: options.items!.map(([r]) => treeOf(r)) };
    const entry: AppMenuEntry = { id: options.id!, text: options.text! };
    if (options.accelerator !== undefined) entry.accelerator = options.accelerator;
    if (options.enabled !== undefined) entry.enabled = options.enabled;
    return entry;
  };
  const deliverTo = (rid: number | undefined, id: string) => {
    const channel = rid === undefined ? undefined : records.get(rid)!.channel;
    if (channel !== undefined) host.channels[channel]!({ id });
  };
  const itemRids = (rid: number): number[] =>
    records.get(rid)!.options.items?.flatMap(([r]) => [r, ...itemRids(r)]) ?? [];
  // The shell fails with plain strings, not Error objects.
  // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
  const fail = (text: unknown) => Promise.reject(text);
  function serviceReply(cmd: string, args: ServiceArgs): unknown {
    switch (cmd) {
      case 'menu|new': {
        const rid = nextMenuRid++;
        records.set(rid, {
          kind: args.kind!,
          options: args.options!,
          channel: args.handler?.__channel__,
        });
        return [rid, args.options!.id ?? ''];
      }
      case 'menu|popup': {
        const items = records.get(args.rid!)!.options.items!;
        host.popups.push(items.map(([rid]) => entryOf(rid)));
        // The item's channel outlives the popup, as the page's menu module keeps it.
        host.choose = (id) => {
          if (id !== null)
            deliverTo(items.find(([rid]) => records.get(rid)!.options.id === id)?.[0], id);
        };
        return null;
      }
      case 'menu|set_as_app_menu': {
        const menu = records.get(args.rid!)!;
        host.appMenus.push(menu.options.items!.map(([rid]) => treeOf(rid)));
        const rids = itemRids(args.rid!);
        host.chooseAppMenuItem = (id) =>
          deliverTo(
            rids.find((rid) => records.get(rid)!.options.id === id),
            id,
          );
        return null;
      }
      case 'fs|read_file': {
        const file = host.files[args.path!];
        if (file === undefined) return fail(`No such file or directory: ${args.path!}`);
        if (typeof file === 'string') return fail(file);
        return btoa(String.fromCharCode(...file));
      }
      case 'fs|write_file': {
        const file = host.files[args.path!];
        if (typeof file === 'string') return fail(file);
        const bytes = [...atob(args.data!)].map((c) => c.charCodeAt(0));
        host.files[args.path!] = bytes;
        host.writes.push({ path: args.path!, bytes });
        return null;
      }
      case 'resources|close':
        host.released.push(args.rid!);
        return null;
      case 'dialog|ask':
        host.asks.push({ ...args });
        return host.askAnswer;
      case 'dialog|message':
        host.messages.push({ ...args });
        return null;
      default:
        return null;
    }
  }
  window.__fakeHost = host;
  window.addEventListener('keydown', () => (host.lastKeyAt = performance.now()), true);
  Object.defineProperty(window, '__QUORVELL_HOST__', { value: true, writable: false });
  Object.defineProperty(window, '__QUORVELL_IPC__', {
    writable: false,
    value: {
      invoke(cmd: string, args: RecordedCall['args']) {
        host.calls.push({ cmd, args, at: performance.now() });
        const answer = host.answers[cmd];
        if (answer) {
          // The shell fails with plain strings, not Error objects.
          // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
          return 'error' in answer ? Promise.reject(answer.error) : Promise.resolve(answer.value);
        }
        if (cmd !== 'evaluate_notebook') {
          const reply = Promise.resolve(serviceReply(cmd, args as ServiceArgs));
          if (!host.holdBoxes || !cmd.startsWith('dialog|')) return reply;
          return new Promise((resolve) => host.heldBoxes.push(() => resolve(reply)));
        }
        // The reply is made now, so that releasing a held answer costs only its delivery.
        const reply = host.reply ? host.reply(args) : cannedReply(args.document);
        return new Promise((resolve, reject) => {
          const answer = () => {
            // The shell fails with plain strings, not Error objects.
            // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
            if (reply === refusal) reject(reply);
            else resolve(reply);
          };
          if (host.hold) host.held.push(answer);
          else setTimeout(answer, 0);
        });
      },
      channel(callback: (payload: unknown) => void) {
        host.channels.push(callback);
        return { __channel__: host.channels.length - 1 };
      },
      deliver: (id: number, payload: unknown) => host.channels[id]?.(payload),
    },
  });
}

export async function openPage(
  harness: PageHarness,
  options: {
    desktopHost?: boolean;
    permissions?: string[];
    url?: string;
    /** The fake host's answers from the start, before the page's first call. */
    answers?: Record<string, FakeAnswer>;
  } = {},
): Promise<Page> {
  // One locale wherever the tests run: the page formats some numbers by it.
  const page = await harness.browser.newPage({
    permissions: options.permissions ?? [],
    locale: 'en-US',
  });
  if (options.desktopHost ?? true) await page.addInitScript(installFakeHost);
  if (options.answers) {
    await page.addInitScript(
      (answers) => Object.assign(window.__fakeHost.answers, answers),
      options.answers,
    );
  }
  await loadPage(harness, page, options.url);
  return page;
}

/** Loads the page afresh (a new fake host too): cheaper than a new browser page. */
export async function loadPage(harness: PageHarness, page: Page, url?: string): Promise<void> {
  await page.goto(url ?? harness.baseUrl);
  await page.locator('.cm-content').waitFor();
}

// A document of the app's origin that runs none of the app, so that nothing
// writes to the storage while a test sets it.
const blankPath = '__blank';
const pagesWithBlank = new WeakSet<Page>();

/**
 * Loads the page as at a first start: no stored session, settings or column
 * width, or only the `stored` entries. The page stores its session as it
 * unloads, so the storage is set while a blank document of the origin is open.
 */
export async function loadFresh(
  harness: PageHarness,
  page: Page,
  options: { url?: string; stored?: Record<string, string> } = {},
): Promise<void> {
  const blank = new URL(blankPath, options.url ?? harness.baseUrl).href;
  if (!pagesWithBlank.has(page)) {
    pagesWithBlank.add(page);
    await page.route(`**/${blankPath}`, (route) =>
      route.fulfill({ contentType: 'text/html', body: '<!doctype html><title>blank</title>' }),
    );
  }
  await page.goto(blank);
  await page.evaluate((entries) => {
    localStorage.clear();
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, options.stored ?? {});
  await loadPage(harness, page, options.url);
}

/**
 * How long a test waits for the page to get somewhere by itself: long enough
 * for a loaded two-core machine, as it only bounds a test that fails.
 */
export const eventDeadlineMs = 20_000;

/** Reads until what it reads passes the assertion that follows, or the deadline passes. */
export const poll = (read: () => Promise<unknown>) =>
  expect.poll(read, { timeout: eventDeadlineMs, interval: 25 });

export const calls = (page: Page) => page.evaluate(() => window.__fakeHost.calls);

/** The `evaluate_notebook` calls alone. */
export const evaluations = async (page: Page) =>
  (await calls(page)).filter((call) => call.cmd === 'evaluate_notebook');

/** The editor's text as it shows it, lines joined by line feeds. */
export const editorText = (page: Page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('.cm-content .cm-line')].map((l) => l.textContent).join('\n'),
  );

/** The result column's cells, top to bottom. */
export const resultCells = (page: Page) =>
  page.locator('.cm-notebookResultGutterCell').allTextContents();

/**
 * Replaces the editor's text by `text` the way a paste does (one
 * transaction, cursor at the end), far faster than typing it.
 */
export async function pasteText(page: Page, text: string): Promise<void> {
  await page.locator('.cm-content').focus();
  await page.keyboard.press('Control+A');
  await page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    document
      .querySelector('.cm-content')!
      .dispatchEvent(
        new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }),
      );
  }, text);
}
