// The reply of `evaluate_notebook` in its transport form, turned back into
// the reply the editor reads. The full reply gives every line the whole list
// of names visible there, so it grows with the square of a ledger's lines;
// the transport form gives each name once. The wire contract, which the
// engine writes (evaluation_transport_body in src/notebook/dto.h):
//
//   {"lines":[LINE,...],"variables":[["NAME",FROM],...]}
//
// - "lines": the reply's line objects in line order, each without its
//   "availableVariables" key.
// - "variables": every name that any line lists, once, in the order of
//   "availableVariables" (ascending by bytes); FROM is the id of the first
//   line that lists it, and every later line lists it too.
//
// A line's "availableVariables" are the names whose FROM is at most its id,
// in the given order. They are built when first read and shared, frozen, by
// the lines that see the same names: most of them are never read (completion
// asks for one line), and the editor cannot change one line's list through
// another's.

import type { EvaluatedLineDto, NotebookEvaluationDto } from '../editor/notebookTypes';

type TransportLine = Omit<EvaluatedLineDto, 'availableVariables'>;

/** One name and the id of the first line that lists it. */
type TransportVariable = readonly [name: string, from: number];

export interface EvaluationTransport {
  readonly lines: readonly TransportLine[];
  readonly variables: readonly TransportVariable[];
}

function isVariable(entry: unknown): entry is TransportVariable {
  return (
    Array.isArray(entry) &&
    entry.length === 2 &&
    typeof entry[0] === 'string' &&
    Number.isSafeInteger(entry[1]) &&
    (entry[1] as number) >= 0
  );
}

function isTransport(wire: unknown): wire is EvaluationTransport {
  if (typeof wire !== 'object' || wire === null) return false;
  const { lines, variables } = wire as Partial<Record<keyof EvaluationTransport, unknown>>;
  return (
    Array.isArray(lines) &&
    lines.every((line) => typeof line === 'object' && line !== null) &&
    Array.isArray(variables) &&
    variables.every(isVariable)
  );
}

/**
 * The reply as the editor reads it, from the transport form's parsed JSON.
 * Throws a TypeError for anything else. Takes the parsed value over: its line
 * objects become the reply's lines.
 */
export function decodeEvaluationTransport(wire: unknown): NotebookEvaluationDto {
  if (!isTransport(wire)) throw new TypeError('malformed evaluation reply');
  const { lines, variables } = wire;

  // The lines see the names in the order they were first assigned: the line
  // `firsts[k]` is the first that sees k + 1 of them.
  const firsts = variables.map(([, from]) => from).sort((a, b) => a - b);
  const lists = new Map<number, readonly string[]>();
  const visible = (count: number): readonly string[] => {
    let list = lists.get(count);
    if (list === undefined) {
      const last = count === 0 ? -1 : firsts[count - 1]!;
      list = Object.freeze(variables.filter(([, from]) => from <= last).map(([name]) => name));
      lists.set(count, list);
    }
    return list;
  };

  let count = 0;
  lines.forEach((line, index) => {
    while (count < firsts.length && firsts[count]! <= index) count++;
    const seen = count;
    Object.defineProperty(line, 'availableVariables', {
      get: () => visible(seen),
      enumerable: true,
    });
  });
  return { lines: lines as readonly EvaluatedLineDto[] };
}
