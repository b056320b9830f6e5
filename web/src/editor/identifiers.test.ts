import { describe, expect, it } from 'vitest';
import {
  identifierPattern,
  isIdentifier,
  isIdentifierPart,
  isIdentifierStart,
} from './identifiers';

describe('names', () => {
  it.each<[string, boolean, boolean]>([
    ['a', true, true],
    ['Z', true, true],
    ['_', true, true],
    ['7', false, true],
    ['é', false, false],
    ['-', false, false],
    [' ', false, false],
    ['', false, false],
    ['ab', false, false],
  ])('%j: identifier start %s, part %s', (ch, start, part) => {
    expect(isIdentifierStart(ch)).toBe(start);
    expect(isIdentifierPart(ch)).toBe(part);
  });

  it.each<[string, boolean]>([
    ['x', true],
    ['x2', true],
    ['_tmp_1', true],
    ['Total', true],
    ['', false],
    ['2x', false],
    ['a b', false],
    ['a-b', false],
    ['größe', false],
    ['x\n', false],
  ])('isIdentifier(%j) is %s', (text, expected) => {
    expect(isIdentifier(text)).toBe(expected);
    expect(identifierPattern.test(text)).toBe(expected);
  });
});
