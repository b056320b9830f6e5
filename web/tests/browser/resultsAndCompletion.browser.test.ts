import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { harness, page, poll } from './appPages';
import {
  calls,
  editorText,
  evaluations,
  loadPage,
  openPage,
  pasteText,
  resultCells,
  startFixtureServer,
} from './harness';

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));
const banner = (p: Page) => p.locator('.notebookGlobalError .notebookGlobalErrorPre');
const hold = (p: Page) => p.evaluate(() => (window.__fakeHost.hold = true));
const releaseNewest = (p: Page) => p.evaluate(() => window.__fakeHost.held.at(-1)!());

/** Each underline as its text and its line number. */
const underlines = (p: Page) =>
  p.evaluate(() =>
    [...document.querySelectorAll('.cm-notebookErrorMark')].map((mark) => {
      const line = mark.closest('.cm-line')!;
      const lineNumber = [...line.parentElement!.children].indexOf(line) + 1;
      return `${lineNumber}:${mark.textContent}`;
    }),
  );

/** The result cells with the 1-based line each stands on. */
const cellsByLine = (p: Page) =>
  p.evaluate(() => {
    const lines = [...document.querySelectorAll<HTMLElement>('.cm-content .cm-line')];
    return [...document.querySelectorAll<HTMLElement>('.cm-notebookResultGutterCell')].map(
      (cell) => {
        const top = cell.getBoundingClientRect().top;
        const at = lines.findIndex((line) => Math.abs(line.getBoundingClientRect().top - top) < 4);
        return `${at + 1}:${cell.textContent}`;
      },
    );
  });

describe('changing the result format', () => {
  let fixtures: Awaited<ReturnType<typeof startFixtureServer>>;
  let owner: Page;
  beforeAll(async () => {
    fixtures = await startFixtureServer();
    owner = await openPage(harness, { url: fixtures.url('formatSwitch.html') });
  });
  afterAll(async () => {
    await owner?.close();
    await fixtures?.close();
  });

  it('sends at once with the new format and leaves a pending pause to run out', async () => {
    await poll(() => calls(owner)).toHaveLength(1);
    await owner.locator('.cm-content').click();
    await owner.keyboard.type('42');
    const typedAt = await owner.evaluate(() => window.__fakeHost.lastKeyAt);
    await owner.locator('#other-format').click();
    await poll(() => calls(owner)).toHaveLength(2);
    await poll(() => calls(owner)).toHaveLength(3);

    const [, formatCall, timerCall] = await calls(owner);
    expect(formatCall!.args).toMatchObject({
      document: '42',
      resultFormat: { maximumFractionDigits: 4, decimalSeparator: 'comma' },
    });
    expect(formatCall!.at - typedAt).toBeLessThan(250);
    expect(timerCall!.args.resultFormat).toEqual(formatCall!.args.resultFormat);
    expect(timerCall!.at - typedAt).toBeGreaterThanOrEqual(295);
  });

  it('sends nothing for a format equal to the one in force', async () => {
    await loadPage(harness, owner, fixtures.url('formatSwitch.html'));
    await poll(() => calls(owner)).toHaveLength(1);
    await owner.locator('#same-format').click();
    await sleep(400);
    expect(await calls(owner)).toHaveLength(1);
  });
});

describe('a failure after a success', () => {
  it('empties the column and the underlines, shows the banner, and completion keeps the old variables', async () => {
    await pasteText(page, 'width = 3\nheight = 4\nmissing + 1\n\n');
    await poll(() => resultCells(page)).toEqual(['3', '4', 'missing']);
    expect(await underlines(page)).toEqual(['3:missing']);

    await page.keyboard.press('ArrowUp');
    await page.keyboard.type('FAIL');
    await poll(() => banner(page).allTextContents()).toEqual([
      'Command evaluate_notebook not allowed by ACL',
    ]);
    expect(await resultCells(page)).toEqual([]);
    expect(await underlines(page)).toEqual([]);

    // Line 5 is still covered by the last good reply, which knew both names.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.type('ht');
    await poll(() => page.locator('.cm-tooltip-autocomplete li').allTextContents()).toEqual([
      'height',
    ]);
    // The list ignores Enter for a moment after it opens, against accidental picks.
    await sleep(100);
    await page.keyboard.press('Enter');
    expect(await page.locator('.cm-line').nth(4).textContent()).toBe('height');
  });
});

describe('unknown-name underlines', () => {
  it('mark whole words only, inside a comment too', async () => {
    await pasteText(page, 'rate + rates * rate_2 + 2rate + rate # rate');
    await poll(() => underlines(page)).toEqual(['1:rate', '1:rate', '1:rate']);
    const offsets = await page.evaluate(() =>
      [...document.querySelectorAll('.cm-notebookErrorMark')].map((mark) => {
        const before = document.createRange();
        before.setStart(document.querySelector('.cm-line')!, 0);
        before.setEndBefore(mark);
        return before.toString().length;
      }),
    );
    // The first word, the last term and the word in the comment.
    expect(offsets).toEqual([0, 32, 39]);
  });

  it('move with the text at once, while the results wait for the next reply', async () => {
    await pasteText(page, '7\ncost * 2');
    await poll(() => cellsByLine(page)).toEqual(['1:7', '2:cost']);
    await poll(() => underlines(page)).toEqual(['2:cost']);

    await hold(page);
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('12\n');
    expect(await underlines(page)).toEqual(['3:cost']);
    expect(await cellsByLine(page)).toEqual(['1:7', '2:cost']);
    // Typing right before the name stays outside its underline.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.type('x');
    expect(await underlines(page)).toEqual(['3:cost']);
    expect(await page.locator('.cm-line').nth(2).textContent()).toBe('xcost * 2');

    await poll(async () => (await calls(page)).at(-1)!.args.document).toBe('12\n7\nxcost * 2');
    await releaseNewest(page);
    await poll(() => cellsByLine(page)).toEqual(['1:12', '2:7', '3:xcost']);
    expect(await underlines(page)).toEqual(['3:xcost']);
  });
});

describe('double-click on the result column', () => {
  let clip: Page;
  beforeAll(async () => {
    clip = await openPage(harness, { permissions: ['clipboard-read', 'clipboard-write'] });
  });
  afterAll(async () => {
    await clip?.close();
  });

  const longName = 'an_unknown_name_far_too_long_for_the_result_column_to_show_whole';

  it.each([
    ['a result', 1, '1234.56'],
    ['an error cut short by the column', 3, longName],
    ['a line without a cell', 2, 'untouched'],
  ])('on %s copies exactly its text', async (_, lineNumber, copied) => {
    await pasteText(clip, `total = 1234.56\n\n${longName} + 1`);
    await poll(() => resultCells(clip)).toEqual(['1234.56', longName]);
    await clip.evaluate(() => navigator.clipboard.writeText('untouched'));

    const line = (await clip
      .locator('.cm-line')
      .nth(lineNumber - 1)
      .boundingBox())!;
    const column = (await clip.locator('.cm-notebook-result-gutter').boundingBox())!;
    await clip.mouse.dblclick(column.x + column.width / 2, line.y + line.height / 2);
    await sleep(100);
    await poll(() => clip.evaluate(() => navigator.clipboard.readText())).toBe(copied);
  });
});

describe('the result column width', () => {
  const columnWidth = () =>
    page.evaluate(() =>
      Math.round(
        document.querySelector('.cm-notebook-result-gutter')!.getBoundingClientRect().width,
      ),
    );
  const stored = () =>
    page.evaluate(() => localStorage.getItem('quorvell.notebookResultGutterWidthPx'));

  async function drag(dx: number) {
    const handle = (await page.locator('.cm-notebook-result-gutter-resize').boundingBox())!;
    const x = handle.x + handle.width / 2;
    const y = handle.y + Math.min(handle.height / 2, 10);
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + dx / 2, y, { steps: 3 });
    await page.mouse.move(x + dx, y, { steps: 3 });
    await page.mouse.up();
  }

  it.each([
    ['widens to the right', 70, 230],
    ['narrows to the left', -20, 140],
    ['stops at the widest', 900, 480],
    ['stops at the narrowest', -900, 125],
    ['keeps the width on a click', 0, 160],
  ])('%s, stores the width, and a reload applies it', async (_, dx, width) => {
    expect(await columnWidth()).toBe(160);
    await drag(dx);
    expect(await columnWidth()).toBe(width);
    expect(await stored()).toBe(String(width));

    await loadPage(harness, page);
    expect(await columnWidth()).toBe(width);
  });

  it('applies a stored width given in the form the storage may hold', async () => {
    await page.evaluate(() =>
      localStorage.setItem('quorvell.notebookResultGutterWidthPx', '200px'),
    );
    await loadPage(harness, page);
    expect(await columnWidth()).toBe(200);
  });
});

describe('completion', () => {
  /** The open list top to bottom: section headers as "# name", options by label. */
  const completionList = () =>
    page.evaluate(() =>
      [...document.querySelectorAll('.cm-tooltip-autocomplete ul > *')].map((item) =>
        item.tagName === 'COMPLETION-SECTION'
          ? `# ${item.textContent}`
          : item.querySelector('.cm-completionLabel')!.textContent,
      ),
    );

  beforeEach(async () => {
    await pasteText(page, 'subtotal = 5\nsurcharge = 2\n');
    await poll(() => resultCells(page)).toEqual(['5', '2']);
  });

  it.each([
    ['a typed prefix', 'su', ['# Variables', 'subtotal', 'surcharge', '# This line', 'sum']],
    ['a scattered word', 'srt', ['# Functions', 'sqrt']],
    [
      'an explicit request with no word',
      'Control+Space',
      [
        '# Variables',
        'subtotal',
        'surcharge',
        '# This line',
        'average',
        'prev',
        'sum',
        '# Functions',
        'abs',
        'ceil',
        'floor',
        'round',
        'sqrt',
        '# Constants',
        'e',
        'pi',
      ],
    ],
  ])('lists in sections for %s', async (_, input, list) => {
    if (input.startsWith('Control')) await page.keyboard.press(input);
    else await page.keyboard.type(input);
    await poll(completionList).toEqual(list);
  });

  it('opens nothing for a prefix no name holds on the first line', async () => {
    // Later replies would know the name typed on the first line.
    await hold(page);
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('pr');
    await sleep(300);
    expect(await completionList()).toEqual([]);
    await page.keyboard.press('Control+End');
    await page.keyboard.type('pr');
    await poll(completionList).toEqual(['# This line', 'prev']);
  });
});

describe('Enter with the completion list open', () => {
  const optionLabels = () => page.locator('.cm-tooltip-autocomplete li').allTextContents();

  // The list opens at "sa" and stays open over a pause in typing, long
  // enough for it to take keys: the evaluation after the pause goes out.
  beforeEach(async () => {
    await pasteText(page, 'salary = 4200\n');
    await poll(() => resultCells(page)).toEqual(['4200']);
    await page.keyboard.type('k = sa');
    await poll(optionLabels).toEqual(['salary']);
    await poll(async () => (await evaluations(page)).at(-1)?.args.document).toBe(
      'salary = 4200\nk = sa',
    );
  });

  it.each([
    ['on an option equal to the word typed makes a new line', 'lary', 'k = salary\n'],
    ['on an option longer than the word typed accepts it', '', 'k = salary'],
  ])('%s', async (_, typed, secondLine) => {
    await page.keyboard.type(typed);
    expect(await optionLabels()).toEqual(['salary']);
    await page.keyboard.press('Enter');
    await poll(optionLabels).toEqual([]);
    expect(await editorText(page)).toBe(`salary = 4200\n${secondLine}`);
  });
});
