// Timings of the search panel's match counter on a 10,000-line notebook in
// headless Chromium: each keystroke in the search field that sets a new
// one-letter query, from the key's press (the field takes its query as it is
// typed) until the counter shows the new count, and until the next frame. Measured
// inside the page; prints, never fails on a number.
//
//   npm run figures:search

import { openPage, startFixtureServer, startHarness } from './harness';

declare global {
  interface Window {
    __countMs?: Promise<[number, number]>;
  }
}

const lineCount = 10_000;
const runs = 21; // the first is a warm-up and is not counted
const frameBudgetMs = 16;
const letters = ['a', 'e', 'i', 'o', 't', 'r'];

/** Notebook lines that each hold a few of the letters searched for. */
const notebook = Array.from(
  { length: lineCount },
  (_, i) => `item_${i} = ${i} * rate + 2 kg // note ${i % 7}`,
).join('\n');

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))]!;
}

async function main() {
  const harness = await startHarness();
  const fixtures = await startFixtureServer();
  try {
    const page = await openPage(harness, { url: fixtures.url('editorCopyAndSearch.html') });
    await page.evaluate((text) => window.__editorFixture.show(text, [[0, 0]], null), notebook);
    await page.keyboard.press('Control+f');
    const field = page.locator('.cm-search [name=search]');
    await field.waitFor();

    const countedMs: number[] = [];
    const frameMs: number[] = [];
    const counts = new Set<string>();
    for (let run = 0; run < runs; run++) {
      await field.press('Control+a');
      await page.evaluate(() => {
        window.__countMs = new Promise((resolve) => {
          const label = document.querySelector('.cm-search-hit-count')!;
          let keyAt = 0;
          const observer = new MutationObserver(() => {
            observer.disconnect();
            const counted = performance.now() - keyAt;
            requestAnimationFrame(() => resolve([counted, performance.now() - keyAt]));
          });
          window.addEventListener(
            'keydown',
            () => {
              keyAt = performance.now();
              observer.observe(label, { childList: true, characterData: true, subtree: true });
            },
            { capture: true, once: true },
          );
        });
      });
      await field.press(letters[run % letters.length]!);
      const [counted, framed] = await page.evaluate(() => window.__countMs!);
      counts.add((await page.locator('.cm-search-hit-count').textContent()) ?? '');
      if (run > 0) {
        countedMs.push(counted);
        frameMs.push(framed);
      }
    }

    const format = (ms: number) => ms.toFixed(1).padStart(8);
    console.log(`\nqueries shown: ${[...counts].join('; ')}`);
    console.log(
      `${'figure'.padEnd(48)}${'median'.padStart(8)}${'p90'.padStart(8)}${'max'.padStart(8)}   goal   (ms, ${runs - 1} runs)`,
    );
    for (const [name, values] of [
      ['new one-letter query → count shown (10,000 lines)', countedMs],
      ['new one-letter query → next frame', frameMs],
    ] as const) {
      console.log(
        `${name.padEnd(48)}${format(percentile(values, 0.5))}${format(percentile(values, 0.9))}${format(Math.max(...values))}   ≤ ${frameBudgetMs}`,
      );
    }
    console.log('');
  } finally {
    await fixtures.close();
    await harness.close();
  }
}

await main();
