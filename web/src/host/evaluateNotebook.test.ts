import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NotebookEvaluationDto } from '../editor/notebookTypes';
import { evaluateNotebook, type EvaluationArgs } from './evaluateNotebook';
import type { HostBridge } from './ipc';

// The engine's reply and transport form of one notebook (written by
// tests/notebook/transport_test.cpp).
const fixture = (
  JSON.parse(
    readFileSync(
      new URL('../../../tests/notebook/transport_fixtures.json', import.meta.url),
      'utf8',
    ),
  ) as { name: string; reply: NotebookEvaluationDto; transport: unknown }[]
).find(({ name }) => name === 'names in blocks')!;

const args: EvaluationArgs = {
  document: 'a = 1',
  activeLineIndex: 0,
  resultFormat: {
    maximumFractionDigits: 2,
    roundingMode: 'halfEven',
    thousandSeparator: 'none',
    decimalSeparator: 'period',
  },
};

// The shell's bridge answers evaluations in the transport form.
function shellAnswering(answer: () => Promise<unknown>) {
  const invoke = vi.fn<HostBridge['invoke']>();
  const invokeTransport = vi.fn<NonNullable<HostBridge['invokeTransport']>>(answer);
  vi.stubGlobal('window', { __QUORVELL_IPC__: { invoke, invokeTransport } });
  return { invoke, invokeTransport };
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('evaluateNotebook', () => {
  it('asks for the transport form and gives the editor the reply', async () => {
    const { invoke, invokeTransport } = shellAnswering(() =>
      Promise.resolve(structuredClone(fixture.transport)),
    );
    await expect(evaluateNotebook(args)).resolves.toStrictEqual(fixture.reply);
    expect(invokeTransport).toHaveBeenCalledExactlyOnceWith('evaluate_notebook', args);
    expect(invoke).not.toHaveBeenCalled();
  });

  it('makes the plain call on a bridge without the transport form', async () => {
    const reply = structuredClone(fixture.reply);
    const invoke = vi.fn<HostBridge['invoke']>(() => Promise.resolve(reply));
    vi.stubGlobal('window', { __QUORVELL_IPC__: { invoke } });
    await expect(evaluateNotebook(args)).resolves.toBe(reply);
    expect(invoke).toHaveBeenCalledExactlyOnceWith('evaluate_notebook', args);
  });

  it.each<[string, () => Promise<unknown>, unknown]>([
    [
      'the shell’s failure text',
      // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
      () => Promise.reject('invalid args `document` for command `evaluate_notebook`: …'),
      'invalid args `document` for command `evaluate_notebook`: …',
    ],
    [
      'a malformed transport form',
      () => Promise.resolve({ lines: [], variables: [['a']] }),
      new TypeError('malformed evaluation reply'),
    ],
  ])('fails with %s', async (_name, answer, failure) => {
    shellAnswering(answer);
    await expect(evaluateNotebook(args)).rejects.toStrictEqual(failure);
  });
});
