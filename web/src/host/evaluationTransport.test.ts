import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { decodeEvaluationTransport } from './evaluationTransport';
import type { NotebookEvaluationDto } from '../editor/notebookTypes';

// Written by the engine's test (tests/notebook/transport_test.cpp), which
// checks them against the engine: each notebook's reply and transport form.
interface Fixture {
  name: string;
  reply: NotebookEvaluationDto;
  transport: unknown;
}
const fixtures = JSON.parse(
  readFileSync(new URL('../../../tests/notebook/transport_fixtures.json', import.meta.url), 'utf8'),
) as Fixture[];

describe('decodeEvaluationTransport', () => {
  it.each(fixtures.map((fixture) => [fixture.name, fixture] as const))(
    'gives back the reply: %s',
    (_name, fixture) => {
      const decoded = decodeEvaluationTransport(structuredClone(fixture.transport));
      expect(decoded).toStrictEqual(fixture.reply);
      decoded.lines.forEach((line, index) => {
        expect(line.availableVariables).toEqual(fixture.reply.lines[index]!.availableVariables);
      });
    },
  );

  it('shares one frozen list between the lines that see the same names', () => {
    const fixture = fixtures.find(({ name }) => name === 'names in blocks')!;
    const { lines } = decodeEvaluationTransport(structuredClone(fixture.transport));
    // Lines 6 to 8 (two blank lines and "e = d") see a, b, c and d.
    const [first, second, third] = [lines[6]!, lines[7]!, lines[8]!].map(
      (line) => line.availableVariables,
    );
    expect(first).toEqual(['a', 'b', 'c', 'd']);
    expect(second).toBe(first);
    expect(third).toBe(first);
    expect(Object.isFrozen(first)).toBe(true);
    expect(() => (first as string[]).push('z')).toThrow(TypeError);
    expect(lines[9]!.availableVariables).toEqual(['a', 'b', 'c', 'd', 'e']);
  });

  it.each<[string, unknown]>([
    ['null', null],
    ['a list', []],
    ['no variables', { lines: [] }],
    ['no lines', { variables: [] }],
    ['a line that is no object', { lines: [5], variables: [] }],
    ['a variable without its line', { lines: [], variables: [['a']] }],
    ['a negative line', { lines: [], variables: [['a', -1]] }],
    ['a name that is no text', { lines: [], variables: [[1, 1]] }],
  ])('refuses %s', (_name, wire) => {
    expect(() => decodeEvaluationTransport(wire)).toThrow(
      new TypeError('malformed evaluation reply'),
    );
  });
});
