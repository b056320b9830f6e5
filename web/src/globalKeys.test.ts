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
  ['o', 'ctrl', null],
  ['s', 'ctrl', null],
])('%j with %j held: %j', (text, held, action) => {
  expect(globalKeyAction(key(text, held))).toBe(action);
});
