// Timings of the notebook editor on a 10,000-line notebook in headless
// Chromium, printed as a table: applying a reply (until the frame that shows
// it) and a keystroke (until the frame that shows it). Measured inside the
// page, so the driver's round trips do not count. Prints; never fails on a
// number.
//
//   npm run figures            (builds the page first)

import { openPage, pasteText, startHarness } from './harness';

declare global {
  interface Window {
    __keystrokeMs?: Promise<number>;
  }
}

const lineCount = 10_000;
const variableCount = 60;
const runs = 21; // the first is a warm-up and is not counted
const frameBudgetMs = 16;

interface ReplyLine {
  id: number;
  lineNumber: number;
  source: string;
  kind: { type: string; name?: string };
  resultText: string | null;
  message: string | null;
  availableVariables: string[];
}

/** Every line an expression with a result, some errors, names growing to 60. */
function makeNotebook(): { text: string; lines: ReplyLine[] } {
  const lines: ReplyLine[] = [];
  const known: string[] = [];
  let lastValue = 0;
  for (let i = 0; i < lineCount; i++) {
    const base = { id: i, lineNumber: i + 1, availableVariables: known.slice() };
    if (i % Math.floor(lineCount / variableCount) === 0 && known.length < variableCount) {
      const name = `rate_${known.length}`;
      lastValue = i + 1;
      lines.push({
        ...base,
        source: `${name} = ${lastValue}`,
        kind: { type: 'assignment', name },
        resultText: String(lastValue),
        message: null,
      });
      known.push(name);
    } else if (i % 97 === 13) {
      const name = `missing_${i}`;
      lines.push({
        ...base,
        source: `${i} + ${name} * 2`,
        kind: { type: 'error' },
        resultText: null,
        message: name,
      });
    } else {
      lines.push({
        ...base,
        source: `${i} * 2 + ${known.at(-1)}`,
        kind: { type: 'expression' },
        resultText: String(i * 2 + lastValue),
        message: null,
      });
    }
  }
  return { text: lines.map((line) => line.source).join('\n'), lines };
}

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))]!;
}

async function main() {
  const harness = await startHarness();
  try {
    const notebookPage = await openPage(harness);
    const notebook = makeNotebook();

    // The host answers every request with the notebook's reply, made afresh
    // (new objects, as a real reply is) and with the last line's result
    // changed, so that each applied reply redraws at least one cell.
    await notebookPage.evaluate((lines) => {
      let run = 0;
      window.__fakeHost.reply = () => {
        run++;
        const fresh = lines.map((line) => ({ ...line }));
        fresh[fresh.length - 1]!.resultText = `run ${run}`;
        return { lines: fresh };
      };
    }, notebook.lines);

    await pasteText(notebookPage, notebook.text);
    await notebookPage.waitForFunction(
      () => document.querySelectorAll('.cm-notebookResultGutterCell').length > 0,
    );
    await notebookPage.evaluate(() => (window.__fakeHost.hold = true));

    const keystrokeMs: number[] = [];
    const applyMs: number[] = [];
    for (let run = 0; run < runs; run++) {
      const callsBefore = await notebookPage.evaluate(() => window.__fakeHost.calls.length);

      // Keystroke: keydown until the animation frame after the editor's DOM
      // changed. The listener is in place before the key is sent, as input
      // and script calls reach the page by different ways.
      await notebookPage.evaluate(() => {
        window.__keystrokeMs = new Promise<number>((resolve) => {
          const content = document.querySelector('.cm-content')!;
          let keyAt = 0;
          const observer = new MutationObserver(() => {
            observer.disconnect();
            requestAnimationFrame(() => resolve(performance.now() - keyAt));
          });
          window.addEventListener(
            'keydown',
            () => {
              keyAt = performance.now();
              observer.observe(content, { childList: true, subtree: true, characterData: true });
            },
            { capture: true, once: true },
          );
        });
      });
      await notebookPage.keyboard.press(run % 2 === 0 ? '7' : 'Backspace');
      const typed = await notebookPage.evaluate(() => window.__keystrokeMs!);

      // Reply: from handing the answer over until the frame after it is applied.
      await notebookPage.waitForFunction(
        (before) => window.__fakeHost.calls.length > before,
        callsBefore,
      );
      const applied = await notebookPage.evaluate(
        () =>
          new Promise<number>((resolve) => {
            const editor = document.querySelector('.cm-editor')!;
            const answer = window.__fakeHost.held.splice(0).at(-1)!;
            let startedAt = 0;
            const observer = new MutationObserver(() => {
              observer.disconnect();
              requestAnimationFrame(() => resolve(performance.now() - startedAt));
            });
            observer.observe(editor, {
              childList: true,
              subtree: true,
              characterData: true,
              attributes: true,
            });
            startedAt = performance.now();
            answer();
          }),
      );
      if (run > 0) {
        keystrokeMs.push(typed);
        applyMs.push(applied);
      }
    }

    const rows = [
      ['apply a reply (10,000 lines) → next frame', applyMs],
      ['keystroke → next frame (10,000 lines)', keystrokeMs],
    ] as const;
    const format = (ms: number) => ms.toFixed(1).padStart(8);
    console.log(
      `\n${'figure'.padEnd(44)}${'median'.padStart(8)}${'p90'.padStart(8)}${'max'.padStart(8)}   goal   (ms, ${runs - 1} runs)`,
    );
    for (const [name, values] of rows) {
      console.log(
        `${name.padEnd(44)}${format(percentile(values, 0.5))}${format(percentile(values, 0.9))}${format(Math.max(...values))}   ≤ ${frameBudgetMs}`,
      );
    }
    console.log('');
  } finally {
    await harness.close();
  }
}

await main();
