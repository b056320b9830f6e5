// The first render parses only the entry chunk: what is not on screen at
// start (the boxes, the update flow) must stay in chunks of its own. A static
// import of one of them anywhere on the first render's path pulls it back in.

import { readFileSync, readdirSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

const dist = new URL('../../dist/', import.meta.url);
const read = (path: string) => readFileSync(new URL(path, dist), 'utf8');

const entryPath = /<script type="module"[^>]* src="\/([^"]+)"/.exec(read('index.html'))?.[1];
const entry = entryPath ? read(entryPath) : '';
const laterChunks = readdirSync(new URL('assets/', dist))
  .filter((name) => name.endsWith('.js') && `assets/${name}` !== entryPath)
  .map((name) => read(`assets/${name}`));

describe('the entry chunk', () => {
  it('is found in index.html', () => {
    expect(entry).not.toBe('');
  });

  it.each([
    ['the settings box', 'Check for updates when the app starts'],
    ['the shortcut list', 'Reopen last closed tab'],
    ['the about box', 'aboutDialogLink'],
    ['the update flow', 'You are running the latest version of Quorvell.'],
  ])('leaves %s to a later chunk', (_part, text) => {
    // Booleans: a failure would print the whole chunk otherwise.
    expect(entry.includes(text), 'in the entry chunk').toBe(false);
    expect(laterChunks.filter((chunk) => chunk.includes(text)).length, 'later chunks with it').toBe(
      1,
    );
  });
});
