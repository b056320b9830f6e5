/// <reference types="node" />
import { readFileSync } from 'node:fs';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { describe, expect, it } from 'vitest';
import { notebookEditorTheme, notebookEditorThemeSpec } from './notebookEditorTheme';

// The theme and the style sheet meet only through custom property names, so a
// typo on either side would silently fall back to the editor's default look.

// Read from disk (the test runner hands CSS imports over empty), without comments.
const styles = readFileSync(new URL('../styles.css', import.meta.url), 'utf8').replace(
  /\/\*[\s\S]*?\*\//g,
  '',
);
const varUse = /var\((--[\w-]+)/g;
const declaration = /(--[\w-]+)\s*:/g;

function namesIn(text: string, pattern: RegExp): Set<string> {
  return new Set(Array.from(text.matchAll(pattern), (m) => m[1] ?? ''));
}

function block(selector: string): string {
  const start = styles.indexOf(`\n${selector} {`);
  expect(start, `rule for ${selector}`).toBeGreaterThanOrEqual(0);
  return styles.slice(start, styles.indexOf('}', start));
}

const declared = namesIn(styles, declaration);

describe('notebookEditorTheme', () => {
  it('is one light theme for both schemes', () => {
    const state = EditorState.create({ extensions: notebookEditorTheme });
    expect(state.facet(EditorView.darkTheme)).toBe(false);
  });

  it('uses only properties that the style sheet declares', () => {
    const used = namesIn(JSON.stringify(notebookEditorThemeSpec), varUse);
    expect(used.size).toBeGreaterThan(10);
    for (const name of used) expect(declared, name).toContain(name);
  });
});

describe('style sheet', () => {
  it('declares every property it uses', () => {
    for (const name of namesIn(styles, varUse)) expect(declared, name).toContain(name);
  });

  it('gives every palette colour a dark value', () => {
    const light = namesIn(block(':root'), declaration);
    const dark = namesIn(block(':root.dark'), declaration);
    const colours = [...light].filter((name) => name.startsWith('--color-'));
    expect(colours).toHaveLength(10);
    expect([...dark].sort()).toEqual(colours.sort());
  });

  it('gives every syntax colour a dark value on the editor host', () => {
    const light = namesIn(block('.cm-notebook-host'), declaration);
    const dark = namesIn(block(':root.dark .cm-notebook-host'), declaration);
    const syntax = [...light].filter((name) => name.startsWith('--syn-'));
    expect(syntax).toHaveLength(7);
    for (const name of syntax) expect(dark, name).toContain(name);
  });

  it('keeps the result column default at 160px', () => {
    expect(block(':root')).toContain('--notebook-result-gutter-width: 160px;');
  });
});
