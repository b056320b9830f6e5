import { expect, it } from 'vitest';
import { globalKeyAction } from './globalKeys';

const key = (text: string, held: string) => ({
  key: text,
  ctrlKey: held.includes('ctrl'),
  metaKey: held.includes('meta'),
  shiftKey: held.includes('shift'),
});

it.each([
  ['t', 'ctrl', 'newTab'],
  ['t', 'meta', 'newTab'],
  ['T', 'ctrl', null], // Caps Lock on
  ['w', 'ctrl', 'closeTab'],
  ['w', 'ctrl shift', 'closeTab'],
  ['W', 'ctrl', null], // Caps Lock on
  ['W', 'ctrl shift', null],
  ['T', 'ctrl shift', 'reopenClosedTab'],
  ['t', 'ctrl shift', 'reopenClosedTab'], // Caps Lock on
  ['H', 'ctrl shift', 'openHelp'],
  ['h', 'meta shift', 'openHelp'],
  ['h', 'ctrl', null],
  ['t', 'shift', null],
  ['t', '', null],
  [',', 'ctrl', null],
  ['o', 'ctrl', 'openFile'],
  ['O', 'meta', 'openFile'], // Caps Lock on
  ['O', 'ctrl shift', null],
  ['S', 'ctrl shift', 'saveAsFile'],
  ['s', 'meta shift', 'saveAsFile'],
  ['s', 'ctrl', 'saveFile'],
  ['S', 'ctrl', 'saveFile'], // Caps Lock on
  ['s', '', null],
])('%j with %j held: %j', (text, held, action) => {
  expect(globalKeyAction(key(text, held), true)).toBe(action);
});

it.each([
  ['o', 'ctrl'],
  ['s', 'ctrl'],
  ['S', 'ctrl shift'],
])('outside the desktop shell %j with %j held stays the browser’s', (text, held) => {
  expect(globalKeyAction(key(text, held), false)).toBeNull();
});

it('keeps the tab keys outside the desktop shell', () => {
  expect(globalKeyAction(key('t', 'ctrl'), false)).toBe('newTab');
});
