import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { freshPlain, harness, page, poll } from './appPages';
import { evaluations, openPage, pasteText, resultCells, startFixtureServer } from './harness';

const banner = (p: Page) => p.locator('.notebookGlobalError[role="alert"] .notebookGlobalErrorPre');
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

describe('evaluation requests', () => {
  it('sends the empty text at once when the editor is created', async () => {
    await poll(() => evaluations(page)).toHaveLength(1);
    expect((await evaluations(page))[0]).toMatchObject({
      cmd: 'evaluate_notebook',
      args: {
        document: '',
        activeLineIndex: 0,
        resultFormat: {
          maximumFractionDigits: 2,
          roundingMode: 'halfEven',
          thousandSeparator: 'none',
          decimalSeparator: 'period',
        },
      },
    });
  });

  it('waits for a 300 ms pause in typing, then sends once with the cursor line', async () => {
    await poll(() => evaluations(page)).toHaveLength(1);
    await page.locator('.cm-content').click();
    await page.keyboard.type('a = 12\n3', { delay: 30 });
    expect(await evaluations(page)).toHaveLength(1);

    await poll(() => evaluations(page)).toHaveLength(2);
    const [, sent] = await evaluations(page);
    const lastKeyAt = await page.evaluate(() => window.__fakeHost.lastKeyAt);
    expect(sent!.args).toMatchObject({ document: 'a = 12\n3', activeLineIndex: 1 });
    expect(sent!.at - lastKeyAt).toBeGreaterThanOrEqual(295);
    await poll(() => resultCells(page)).toEqual(['12', '3']);
    await sleep(400);
    expect(await evaluations(page)).toHaveLength(2);
  });

  it('asks again after a move to another line, but not after a move within the line', async () => {
    await page.locator('.cm-content').click();
    await page.keyboard.type('1\n22');
    await poll(() => evaluations(page)).toHaveLength(2);

    await page.keyboard.press('ArrowLeft');
    await sleep(450);
    expect(await evaluations(page)).toHaveLength(2);

    await page.keyboard.press('ArrowUp');
    await poll(() => evaluations(page)).toHaveLength(3);
    expect((await evaluations(page))[2]!.args).toMatchObject({
      document: '1\n22',
      activeLineIndex: 0,
    });
  });

  it.each([
    ['an older reply', '7', '78', ['78'], null],
    ['an older failure', 'FAIL', '5', ['5'], null],
    [
      'an older reply before a failure',
      '7',
      'FAIL',
      [],
      'Command evaluate_notebook not allowed by ACL',
    ],
  ])(
    'drops %s that arrives after the newest answer',
    async (_, olderText, newerText, cells, bannerText) => {
      await poll(() => evaluations(page)).toHaveLength(1);
      await page.evaluate(() => (window.__fakeHost.hold = true));
      await page.locator('.cm-content').click();
      await page.keyboard.type(olderText);
      await poll(() => evaluations(page)).toHaveLength(2);
      await page.keyboard.press('Control+A');
      await page.keyboard.type(newerText);
      await poll(() => evaluations(page)).toHaveLength(3);

      const release = (index: number) => page.evaluate((i) => window.__fakeHost.held[i]!(), index);
      await release(1);
      await poll(() => resultCells(page)).toEqual(cells);
      await release(0);
      await sleep(150);
      expect(await resultCells(page)).toEqual(cells);
      expect(await banner(page).allTextContents()).toEqual(bannerText ? [bannerText] : []);
    },
  );
});

describe('the failure banner', () => {
  it('shows a failure above the editor, empties the results and goes with the next success', async () => {
    await page.locator('.cm-content').click();
    await page.keyboard.type('x = 4\n');
    await poll(() => resultCells(page)).toEqual(['4']);

    await page.keyboard.type('FAIL');
    await poll(() => banner(page).allTextContents()).toEqual([
      'Command evaluate_notebook not allowed by ACL',
    ]);
    expect(await resultCells(page)).toEqual([]);
    const bannerAboveEditor = await page.evaluate(() => {
      const alert = document.querySelector('.notebookGlobalError')!;
      const editor = document.querySelector('.notebookPaneScrollShell')!;
      return alert.compareDocumentPosition(editor) === Node.DOCUMENT_POSITION_FOLLOWING;
    });
    expect(bannerAboveEditor).toBe(true);

    await page.keyboard.press('Shift+Home');
    await page.keyboard.press('Backspace');
    await poll(() => banner(page).count()).toBe(0);
    await poll(() => resultCells(page)).toEqual(['4']);
  });

  it("shows the browser's own error when there is no desktop host", async () => {
    const plain = await freshPlain();
    await poll(() => banner(plain).allTextContents()).toEqual([
      expect.stringContaining('invoke') as string,
    ]);
  });
});

describe('the horizontal scroll strip', () => {
  const strip = () =>
    page.evaluate(() => {
      const bar = document.querySelector<HTMLElement>('.notebookPaneHScroll')!;
      const scroller = document.querySelector<HTMLElement>('.cm-scroller')!;
      return {
        shown: getComputedStyle(bar).display !== 'none',
        spacerWidth: document.querySelector<HTMLElement>('.notebookPaneHSpacer')!.style.width,
        scrollWidth: `${scroller.scrollWidth}px`,
        barLeft: Math.round(bar.scrollLeft),
        scrollerLeft: Math.round(scroller.scrollLeft),
      };
    });

  it('stands in for the scroller while a line is too wide, and goes with the overflow', async () => {
    await poll(async () => (await strip()).shown).toBe(false);
    await page.locator('.cm-content').click();
    await page.keyboard.insertText('1'.repeat(600));
    await poll(async () => {
      const now = await strip();
      return now.shown && now.spacerWidth === now.scrollWidth;
    }).toBe(true);

    await page.evaluate(() => (document.querySelector('.notebookPaneHScroll')!.scrollLeft = 120));
    await poll(async () => (await strip()).scrollerLeft).toBe(120);

    const box = (await page.locator('.cm-scroller').boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.wheel(80, 0);
    await poll(async () => (await strip()).barLeft).toBe(200);

    await page.keyboard.press('Control+A');
    await page.keyboard.insertText('1');
    await poll(strip).toMatchObject({ shown: false, barLeft: 0, scrollerLeft: 0 });
  });
});

describe('scrolling into view sideways', () => {
  // Far wider than the editor: 80 words of five characters, the last one "needle".
  const longLine = Array.from({ length: 80 }, (_, i) => (i === 79 ? 'needle' : `w${i}`.padEnd(5)))
    .join('')
    .trimEnd();
  // The cursor works on the last line, which is not the longest: headless
  // Chromium keeps the vertical bar's gutter but lets the scroller stop short
  // of the last pixels behind it, so it cannot show the end of the longest
  // line (the program's web view can; the desktop test types there).
  const notebook = `${longLine} ${'='.repeat(24)}\nshort\n${longLine}`;

  /**
   * Whether the element stands within the text's visible part (right of the
   * gutters, left of the scroller's edge), and whether the strip shows the
   * scroller's position.
   */
  const place = (p: Page, selector: string) =>
    p.evaluate((target) => {
      const box = document.querySelector(target)?.getBoundingClientRect();
      const scroller = document.querySelector<HTMLElement>('.cm-scroller')!;
      const strip = document.querySelector<HTMLElement>('.notebookPaneHScroll')!;
      const from = document.querySelector('.cm-gutters')!.getBoundingClientRect().right;
      const to = scroller.getBoundingClientRect().left + scroller.clientWidth;
      return {
        inView: !!box && box.left >= from && box.right <= to,
        stripFollows: Math.round(strip.scrollLeft) === Math.round(scroller.scrollLeft),
      };
    }, selector);
  const shown = { inView: true, stripFollows: true };
  const cursor = '.cm-cursor-primary';
  const scrollLeft = (p: Page) =>
    p.evaluate(() => document.querySelector('.cm-scroller')!.scrollLeft);
  const press = async (p: Page, ...keys: string[]) => {
    for (const key of keys) await p.keyboard.press(key);
  };

  /**
   * Scrolls the strip to one end, as the user would, and waits for the text
   * to follow. The text's own scroll (the paste's) reaches the strip with the
   * next frame's scroll events and may undo a strip scroll made before them:
   * each try waits for the frame after the strip's own scroll event, and the
   * strip is scrolled again until the text has followed.
   */
  const scrollStrip = async (p: Page, end: 'left' | 'right') => {
    const followed = () =>
      p.evaluate(async (to) => {
        const strip = document.querySelector<HTMLElement>('.notebookPaneHScroll')!;
        const scroller = document.querySelector<HTMLElement>('.cm-scroller')!;
        const target = to === 'left' ? 0 : strip.scrollWidth - strip.clientWidth;
        if (Math.abs(strip.scrollLeft - target) >= 1) {
          const scrolled = new Promise((resolve) =>
            strip.addEventListener('scroll', resolve, { once: true }),
          );
          strip.scrollLeft = target;
          await scrolled;
        }
        await new Promise(requestAnimationFrame);
        return scroller.scrollLeft > 0;
      }, end);
    await poll(followed).toBe(end === 'right');
  };

  // Each case starts with the text scrolled away from where the action ends.
  it.each<[string, 'left' | 'right', (p: Page) => Promise<unknown>, string]>([
    ['Home', 'right', (p) => press(p, 'Home'), cursor],
    ['End', 'left', (p) => press(p, 'End'), cursor],
    [
      'word moves past the left edge',
      'right',
      (p) => press(p, ...Array<string>(40).fill('Control+ArrowLeft')),
      cursor,
    ],
    [
      'word moves past the right edge',
      'left',
      (p) => press(p, 'Home', ...Array<string>(40).fill('Control+ArrowRight')),
      cursor,
    ],
    ['a move up to a short line', 'right', (p) => press(p, 'ArrowUp'), cursor],
    [
      'typing at the right edge',
      'left',
      (p) => press(p, 'End').then(() => p.keyboard.type(' + 123456789')),
      cursor,
    ],
    [
      'a search hit',
      'left',
      (p) =>
        press(p, 'Home', 'Control+F')
          .then(() => p.keyboard.type('needle'))
          .then(() => press(p, 'Enter')),
      '.cm-searchMatch-selected',
    ],
  ])('follows %s', async (_, scrolled, act, target) => {
    await pasteText(page, notebook);
    // The paste itself leaves its end in view.
    await poll(() => place(page, cursor)).toEqual(shown);
    await scrollStrip(page, scrolled);
    await act(page);
    await poll(() => place(page, target)).toEqual(shown);
  });

  it('goes back to the line start when setDocument replaces the text', async () => {
    const fixtures = await startFixtureServer();
    const owner = await openPage(harness, { url: fixtures.url('formatSwitch.html') });
    try {
      await pasteText(owner, notebook);
      await poll(() => place(owner, cursor)).toEqual(shown);
      expect(await scrollLeft(owner)).toBeGreaterThan(0);

      await owner.evaluate((text) => window.notebookPane!.setDocument(text), notebook);
      await poll(() => scrollLeft(owner)).toBeLessThan(10);
      await poll(() => place(owner, cursor)).toEqual(shown);
    } finally {
      await owner.close();
      await fixtures.close();
    }
  });
});
