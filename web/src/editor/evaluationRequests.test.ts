import { EditorSelection, EditorState, StateEffect } from '@codemirror/state';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  createEvaluationCycle,
  evaluationArgs,
  evaluationDebounceMs,
  updateTrigger,
} from './evaluationRequests';
import type { NotebookResultFormat } from '../host/evaluateNotebook';

const format: NotebookResultFormat = {
  maximumFractionDigits: 2,
  roundingMode: 'halfEven',
  thousandSeparator: 'none',
  decimalSeparator: 'period',
};

/** A fake host whose answers are released by hand, in any order. */
function fakeHost() {
  const calls: { args: string; resolve: (reply: string) => void; reject: (e: unknown) => void }[] =
    [];
  const applied: [string | null, string | null][] = [];
  let text = '';
  const cycle = createEvaluationCycle<'view', string, string>({
    send: (args) =>
      new Promise<string>((resolve, reject) => {
        calls.push({ args, resolve, reject });
      }),
    argsFor: () => text,
    applied: (_view, reply, error) => applied.push([reply, error]),
  });
  return {
    cycle,
    calls,
    applied,
    type(next: string) {
      text = next;
    },
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('which answers are applied', () => {
  type Answer = ['ok', string] | ['fail', unknown];
  const answer = (call: ReturnType<typeof fakeHost>['calls'][number], [how, value]: Answer) =>
    how === 'ok' ? call.resolve(value) : call.reject(value);

  it.each<[string, Answer, Answer, [string | null, string | null]]>([
    ['two replies', ['ok', 'old'], ['ok', 'new'], ['new', null]],
    ['an older failure', ['fail', 'old broke'], ['ok', 'new'], ['new', null]],
    ['a newer failure', ['ok', 'old'], ['fail', new Error('new broke')], [null, 'new broke']],
  ])('of %s answered newest first, only the newest counts', async (_, older, newer, expected) => {
    const host = fakeHost();
    host.cycle.requestEvaluation('view');
    host.cycle.requestEvaluation('view');
    answer(host.calls[1]!, newer);
    await settle();
    answer(host.calls[0]!, older);
    await settle();
    expect(host.applied).toEqual([expected]);
  });

  it('drops everything in flight once requests are superseded, failures included', async () => {
    const host = fakeHost();
    host.cycle.requestEvaluation('view');
    host.cycle.requestEvaluation('view');
    host.cycle.supersedeRequests();
    host.calls[0]!.reject('refused');
    host.calls[1]!.resolve('reply');
    await settle();
    expect(host.applied).toEqual([]);
    expect(host.cycle.lastReply).toBeNull();
  });

  it('keeps the last successful reply through a later failure', async () => {
    const host = fakeHost();
    host.cycle.requestEvaluation('view');
    host.calls[0]!.resolve('first');
    await settle();
    host.cycle.requestEvaluation('view');
    host.calls[1]!.reject(new TypeError('no host'));
    await settle();
    expect(host.applied).toEqual([
      ['first', null],
      [null, 'no host'],
    ]);
    expect(host.cycle.lastReply).toBe('first');
  });

  it('reports a send that throws as the failure of that request', async () => {
    const applied: unknown[] = [];
    const cycle = createEvaluationCycle<null, null, string>({
      send: () => {
        throw new TypeError('invoke is undefined');
      },
      argsFor: () => null,
      applied: (_view, reply, error) => applied.push([reply, error]),
    });
    cycle.requestEvaluation(null);
    await settle();
    expect(applied).toEqual([[null, 'invoke is undefined']]);
  });
});

describe('scheduled requests', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('send nothing while typing continues and one request after the pause, read then', () => {
    const host = fakeHost();
    for (const text of ['1', '1 +', '1 + 2']) {
      host.type(text);
      host.cycle.scheduleEvaluation('view');
      vi.advanceTimersByTime(evaluationDebounceMs - 1);
    }
    expect(host.calls).toHaveLength(0);
    host.type('1 + 23');
    vi.advanceTimersByTime(1);
    expect(host.calls.map((call) => call.args)).toEqual(['1 + 23']);
    vi.advanceTimersByTime(10 * evaluationDebounceMs);
    expect(host.calls).toHaveLength(1);
  });

  it('can be cancelled, and a request sent meanwhile leaves the timer running', () => {
    const host = fakeHost();
    host.cycle.scheduleEvaluation('view');
    host.cycle.cancelScheduledEvaluation();
    vi.advanceTimersByTime(evaluationDebounceMs);
    expect(host.calls).toHaveLength(0);

    host.cycle.scheduleEvaluation('view');
    host.cycle.requestEvaluation('view');
    vi.advanceTimersByTime(evaluationDebounceMs);
    expect(host.calls).toHaveLength(2);
    expect(host.cycle.evaluationSequence).toBe(2);
  });
});

describe('updateTrigger', () => {
  const start = EditorState.create({
    doc: 'a = 1\nb = 2\nc = 3',
    selection: { anchor: 7 }, // line 1 (0-based), inside "b = 2"
    extensions: EditorState.allowMultipleSelections.of(true),
  });
  const marker = StateEffect.define<null>();

  it.each([
    ['typing', { changes: { from: 7, insert: 'x' } }, 'documentChanged'],
    [
      'a change that leaves the cursor on its line',
      { changes: { from: 0, insert: '1' } },
      'documentChanged',
    ],
    ['a move to another line', { selection: { anchor: 13 } }, 'lineChanged'],
    ['a move within the line', { selection: { anchor: 10 } }, null],
    [
      'a new main cursor on another line',
      {
        selection: EditorSelection.create(
          [EditorSelection.cursor(7), EditorSelection.cursor(1)],
          1,
        ),
      },
      'lineChanged',
    ],
    [
      'an added cursor elsewhere, the main one staying',
      {
        selection: EditorSelection.create(
          [EditorSelection.cursor(7), EditorSelection.cursor(1)],
          0,
        ),
      },
      null,
    ],
    ['effects alone', { effects: marker.of(null) }, null],
  ] as const)('%s gives %s', (_, spec, expected) => {
    const tr = start.update(spec);
    expect(updateTrigger(tr.docChanged, tr.state, 1)).toBe(expected);
  });
});

describe('evaluationArgs', () => {
  it('sends the whole text with "\\n" breaks, the main cursor line and the format, in that key order', () => {
    const state = EditorState.create({
      doc: 'x = 1\r\ny = 2\rx + y',
      selection: EditorSelection.create([EditorSelection.cursor(0), EditorSelection.cursor(13)], 1),
      extensions: EditorState.allowMultipleSelections.of(true),
    });
    const args = evaluationArgs(state, format);
    expect(JSON.stringify(args)).toBe(
      JSON.stringify({ document: 'x = 1\ny = 2\nx + y', activeLineIndex: 2, resultFormat: format }),
    );
  });
});
