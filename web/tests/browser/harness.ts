// Serves the built page on loopback and opens it in Debian's Chromium with a
// fake desktop host, which answers `evaluate_notebook` from a canned
// evaluator and can hold answers back so tests decide their order, hands out
// menu handles and keeps the page's channels so tests can choose menu items.

import { chromium, type Browser, type Page } from 'playwright-core';
import { createServer, preview, type PreviewServer } from 'vite';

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

export async function startHarness(): Promise<PageHarness> {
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
      /** While true, answers wait in `held` until released. */
      hold: boolean;
      held: (() => void)[];
      lastKeyAt: number;
      /** When set, answers every call in place of the canned evaluator. */
      reply?: (args: RecordedCall['args']) => unknown;
      /** The page callbacks handed over as channels, by channel id. */
      channels: ((payload: unknown) => void)[];
    };
  }
}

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
  };
  // Menu records get handles in call order, as the shell's menu service gives them.
  let nextMenuRid = 1;
  const serviceReply = (cmd: string, args: unknown) =>
    cmd === 'menu|new'
      ? [nextMenuRid++, (args as { options: { id?: string } }).options.id ?? '']
      : null;
  window.__fakeHost = host;
  window.addEventListener('keydown', () => (host.lastKeyAt = performance.now()), true);
  Object.defineProperty(window, '__QUORVELL_HOST__', { value: true, writable: false });
  Object.defineProperty(window, '__QUORVELL_IPC__', {
    writable: false,
    value: {
      invoke(cmd: string, args: RecordedCall['args']) {
        host.calls.push({ cmd, args, at: performance.now() });
        // The reply is made now, so that releasing a held answer costs only its delivery.
        const reply =
          cmd !== 'evaluate_notebook'
            ? serviceReply(cmd, args)
            : host.reply
              ? host.reply(args)
              : cannedReply(args.document);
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
  options: { desktopHost?: boolean; permissions?: string[]; url?: string } = {},
): Promise<Page> {
  // One locale wherever the tests run: the page formats some numbers by it.
  const page = await harness.browser.newPage({
    permissions: options.permissions ?? [],
    locale: 'en-US',
  });
  if (options.desktopHost ?? true) await page.addInitScript(installFakeHost);
  await loadPage(harness, page, options.url);
  return page;
}

/** Loads the page afresh (a new fake host too): cheaper than a new browser page. */
export async function loadPage(harness: PageHarness, page: Page, url?: string): Promise<void> {
  await page.goto(url ?? harness.baseUrl);
  await page.locator('.cm-content').waitFor();
}

export const calls = (page: Page) => page.evaluate(() => window.__fakeHost.calls);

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
