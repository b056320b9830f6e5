// The page's surfaces at the program's window sizes: the tab strip with more
// tabs than fit, and the dialogs. Chromium draws its scroll bars here, so
// that a bar takes room where it would in the program.

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { loadFresh, openPage, poll, startHarness, type PageHarness } from './harness';

// The page's part of the window at its default and its smallest size, below the menu bar.
const viewports = [
  ['1100 × 720', { width: 1100, height: 690 }],
  ['600 × 400', { width: 600, height: 370 }],
] as const;

const sessionKey = 'quorvell.appSession.v1';
const letters = 'abcdefghijkl'.split('');

let harness: PageHarness;
let page: Page;

beforeAll(async () => {
  harness = await startHarness({ scrollBars: true });
  page = await openPage(harness);
});
afterAll(async () => {
  await harness?.close();
});

/** Starts with twelve one-letter tabs, `shown` the shown one. */
async function twelveTabs(shown: string, size: { width: number; height: number }) {
  await page.setViewportSize(size);
  const tabs = letters.map((id) => ({ id, title: id, content: id, baseline: '' }));
  await loadFresh(harness, page, {
    stored: { [sessionKey]: JSON.stringify({ tabs, activeTabId: shown, closedTabs: [] }) },
  });
}

const shownTitle = () => page.locator('.tabBarTab--active .tabBarTabTitle').textContent();

/**
 * Whether the shown tab lies whole inside the strip's visible box, and the
 * strip marks exactly the edges behind which tabs lie hidden.
 */
const shownTabInView = () =>
  page.evaluate(() => {
    const strip = document.querySelector<HTMLElement>('.tabBarScroll')!;
    const tab = strip.querySelector('.tabBarTab--active')!.getBoundingClientRect();
    const left = strip.getBoundingClientRect().left + strip.clientLeft;
    const whole = tab.left >= left - 0.5 && tab.right <= left + strip.clientWidth + 0.5;
    const hiddenStart = strip.scrollLeft > 0.5;
    const hiddenEnd = strip.scrollLeft + strip.clientWidth < strip.scrollWidth - 0.5;
    return (
      whole &&
      strip.hasAttribute('data-hidden-start') === hiddenStart &&
      strip.hasAttribute('data-hidden-end') === hiddenEnd
    );
  });

describe('the tab strip with more tabs than fit', () => {
  it.each(viewports)(
    'at %s: every pixel of a label selects its tab, its bar lies below the labels, and the middle of a short tab is its label',
    async (_, size) => {
      await twelveTabs('a', size);
      const faults = await page.evaluate(() => {
        const strip = document.querySelector<HTMLElement>('.tabBarScroll')!;
        const box = strip.getBoundingClientRect();
        const visible = {
          left: box.left + strip.clientLeft,
          right: box.left + strip.clientLeft + strip.clientWidth,
          bottom: box.top + strip.clientTop + strip.clientHeight,
        };
        const found: string[] = [];
        if (strip.scrollWidth <= strip.clientWidth) found.push('the tabs fit');
        if (strip.offsetHeight - strip.clientHeight < 4)
          found.push('the bar has no room of its own');
        for (const tab of strip.querySelectorAll<HTMLElement>('.tabBarTab')) {
          const name = tab.textContent;
          const label = tab.querySelector('.tabBarTabLabel')!.getBoundingClientRect();
          if (label.bottom > visible.bottom + 0.5)
            found.push(`${name}: the bar lies over its label`);
          const whole = tab.getBoundingClientRect();
          if (whole.left < visible.left || whole.right > visible.right) continue;
          const points = [
            [label.left + 1, label.top + 1],
            [label.right - 1, label.top + 1],
            [label.left + 1, label.bottom - 1],
            [label.right - 1, label.bottom - 1],
            [(whole.left + whole.right) / 2, (whole.top + whole.bottom) / 2],
          ];
          for (const [x, y] of points) {
            const hit = document.elementFromPoint(x!, y!);
            if (!hit?.closest('.tabBarTabLabel') || hit.closest('.tabBarTab') !== tab) {
              found.push(`${name}: (${x}, ${y}) is ${hit?.className}`);
            }
          }
        }
        return found;
      });
      expect(faults).toEqual([]);

      const tab = page.locator('.tabBarTab').nth(1);
      await tab.click(); // at its middle
      await poll(shownTitle).toBe('b');
      expect(await page.locator('.tabBarTab').count()).toBe(12);
    },
  );

  /** Clicks the tab that the strip's end edge cuts, on its visible part. */
  async function chooseCutTab() {
    const point = await page.evaluate(() => {
      const strip = document.querySelector<HTMLElement>('.tabBarScroll')!;
      const end = strip.getBoundingClientRect().left + strip.clientLeft + strip.clientWidth;
      const cut = [...strip.querySelectorAll('.tabBarTab')]
        .map((tab) => tab.getBoundingClientRect())
        .find((box) => box.left < end - 4 && box.right > end)!;
      return { x: (cut.left + end) / 2, y: (cut.top + cut.bottom) / 2 };
    });
    await page.mouse.click(point.x, point.y);
  }

  async function press(key: string) {
    await page.locator('.cm-content').focus();
    await page.keyboard.press(key);
  }

  it.each([
    ['restored at the start', async () => {}, 'l', 'l'],
    ['chosen where the edge cuts it', chooseCutTab, 'a', null],
    ['new from "+"', () => page.locator('.tabBarNewBtn').click(), 'l', 'Untitled'],
    ['new from Ctrl+T', () => press('Control+t'), 'l', 'Untitled'],
    [
      'reopened',
      async () => {
        await page.locator('[aria-label="Close b"]').click();
        await page.locator('.tabBarTab').first().click();
        await press('Control+Shift+T');
      },
      'l',
      'b',
    ],
    [
      'duplicated',
      async () => {
        await page.locator('.tabBarTab').last().click({ button: 'right' });
        await poll(() => page.evaluate(() => window.__fakeHost.popups.length)).toBe(1);
        await page.evaluate(() => window.__fakeHost.choose('tabbar-duplicate'));
      },
      'a',
      'l',
    ],
    [
      'opened from a file',
      async () => {
        await page.evaluate(() => {
          window.__fakeHost.answers['dialog|open'] = { value: '/n/plan.quor' };
          window.__fakeHost.files['/n/plan.quor'] = [0x31];
        });
        await press('Control+o');
      },
      'a',
      'plan.quor',
    ],
    [
      'kept in sight as the window narrows',
      () => page.setViewportSize({ width: 600, height: 370 }),
      'k',
      'k',
    ],
  ])('the shown tab lies whole in sight when %s', async (_, change, startShown, nowShown) => {
    await twelveTabs(startShown, { width: 1100, height: 690 });
    await poll(shownTabInView).toBe(true);
    await change();
    if (nowShown) await poll(shownTitle).toBe(nowShown);
    else await poll(shownTitle).not.toBe(startShown);
    await poll(shownTabInView).toBe(true);
  });

  it('scrolled by hand, marks both hiding edges', async () => {
    await twelveTabs('a', { width: 600, height: 370 });
    await page.locator('.tabBarScroll').evaluate((strip) => (strip.scrollLeft = 100));
    await poll(() =>
      page
        .locator('.tabBarScroll')
        .evaluate((strip) => [
          strip.hasAttribute('data-hidden-start'),
          strip.hasAttribute('data-hidden-end'),
        ]),
    ).toEqual([true, true]);
  });
});

const dialogs = [
  ['settings', '.settingsDialog', () => page.getByRole('button', { name: 'Settings' }).click()],
  ['shortcuts', '.helpDialog', () => page.getByRole('button', { name: 'Shortcuts' }).click()],
  [
    'about',
    '.aboutDialog',
    () => page.evaluate(() => window.__fakeHost.chooseAppMenuItem('about')),
  ],
] as const;

/**
 * What of the open dialog is out of place: the dialog outside the viewport,
 * its title not at its top or its action row not at its bottom (the body
 * showing beyond either), a button of the action row out of the pointer's reach.
 */
const misplacedParts = (selector: string) =>
  page.evaluate((dialogSelector) => {
    const dialog = document.querySelector<HTMLDialogElement>(dialogSelector)!;
    const found: string[] = [];
    const box = dialog.getBoundingClientRect();
    if (box.top < 0 || box.left < 0 || box.bottom > innerHeight || box.right > innerWidth) {
      found.push('the dialog is larger than the window');
    }
    const title = dialog.querySelector('h2')!;
    const actions = dialog.querySelector('[class$="Actions"]')!;
    const middle = (box.left + box.right) / 2;
    const buttons = [...actions.querySelectorAll('button')];
    const belowButtons = Math.max(
      ...buttons.map((button) => button.getBoundingClientRect().bottom),
    );
    const bands = [
      ['above the title', title, box.top + 2, title.getBoundingClientRect().top + 4],
      ['below the actions', actions, belowButtons, box.bottom - 2],
    ] as const;
    for (const [where, part, from, to] of bands) {
      for (let y = from; y <= to; y += 2) {
        const hit = document.elementFromPoint(middle, y);
        if (!hit?.contains(part)) found.push(`${where}: ${hit?.className} at ${y - box.top}`);
      }
    }
    for (const button of buttons) {
      const at = button.getBoundingClientRect();
      const hit = document.elementFromPoint((at.left + at.right) / 2, (at.top + at.bottom) / 2);
      if (hit !== button) found.push(`${button.textContent} is out of reach`);
    }
    return found;
  }, selector);

/** Scrolls every part of the open dialog that scrolls to its end. */
const scrollToEnd = (selector: string) =>
  page.locator(selector).evaluate((dialog) => {
    for (const element of [dialog, ...dialog.querySelectorAll('*')]) {
      element.scrollTop = element.scrollHeight;
    }
  });

describe('the dialogs', () => {
  const cases = viewports.flatMap(([sizeName, size]) =>
    dialogs.map(([name, selector, open]) => [name, sizeName, size, selector, open] as const),
  );
  it.each(cases)(
    'the %s dialog at %s: inside the window, title at the top and actions in reach, also scrolled and opened again',
    async (_, __, size, selector, open) => {
      await page.setViewportSize(size);
      await loadFresh(harness, page);
      await open();
      await poll(() => page.locator(`${selector}[open]`).count()).toBe(1);
      expect(await misplacedParts(selector)).toEqual([]);
      await scrollToEnd(selector);
      expect(await misplacedParts(selector)).toEqual([]);
      await page.keyboard.press('Escape');
      await poll(() => page.locator(`${selector}[open]`).count()).toBe(0);
      await open();
      await poll(() => page.locator(`${selector}[open]`).count()).toBe(1);
      expect(
        await page
          .locator(selector)
          .evaluate((dialog) =>
            [dialog, ...dialog.querySelectorAll('*')].every((element) => element.scrollTop === 0),
          ),
      ).toBe(true);
    },
  );

  it.each(viewports)(
    'the shortcuts list at %s: its bar stands beside the rows',
    async (_, size) => {
      await page.setViewportSize(size);
      await loadFresh(harness, page);
      await page.getByRole('button', { name: 'Shortcuts' }).click();
      const faults = await page.locator('.helpDialogScroll').evaluate((scroll: HTMLElement) => {
        const found: string[] = [];
        const box = scroll.getBoundingClientRect();
        const end = box.left + scroll.clientLeft + scroll.clientWidth;
        if (
          scroll.scrollHeight > scroll.clientHeight &&
          scroll.offsetWidth - scroll.clientWidth < 4
        ) {
          found.push('the bar has no room of its own');
        }
        for (const row of scroll.querySelectorAll('tr')) {
          if (row.getBoundingClientRect().right > end + 0.5)
            found.push(`${row.textContent} under the bar`);
        }
        return found;
      });
      expect(faults).toEqual([]);
    },
  );
});
