// @vitest-environment happy-dom
import { act, createElement, createRef } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { HostBridge } from '../host/ipc';
import type { EvaluationArgs, NotebookResultFormat } from '../host/evaluateNotebook';
import { NotebookPane, type NotebookPaneHandle, type NotebookPaneProps } from './NotebookPane';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const format: NotebookResultFormat = {
  maximumFractionDigits: 2,
  roundingMode: 'halfEven',
  thousandSeparator: 'none',
  decimalSeparator: 'period',
};

interface Sent {
  args: EvaluationArgs;
  resolve(reply: unknown): void;
  reject(error: unknown): void;
}

let sent: Sent[];
let root: Root;
let container: HTMLElement;

beforeEach(() => {
  sent = [];
  const bridge: Pick<HostBridge, 'invoke'> = {
    invoke: (_cmd, args) =>
      new Promise((resolve, reject) =>
        sent.push({ args: args as EvaluationArgs, resolve, reject }),
      ),
  };
  Object.defineProperty(window, '__QUORVELL_IPC__', { value: bridge, configurable: true });
  container = document.createElement('div');
  document.body.append(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.useRealTimers();
});

function renderPane(props: Partial<NotebookPaneProps> = {}) {
  const handle = createRef<NotebookPaneHandle>();
  const onEvaluation = vi.fn<NotebookPaneProps['onEvaluation']>();
  const onDocumentChange = vi.fn<(text: string) => void>();
  const render = (more: Partial<NotebookPaneProps> = {}) =>
    act(() =>
      root.render(
        createElement(NotebookPane, {
          ref: handle,
          resultFormat: format,
          onEvaluation,
          onDocumentChange,
          ...props,
          ...more,
        }),
      ),
    );
  render();
  return { handle, onEvaluation, onDocumentChange, render };
}

const reply = (source: string) => ({
  lines: [
    {
      id: 0,
      lineNumber: 1,
      source,
      kind: { type: 'expression' },
      resultText: source,
      message: null,
      availableVariables: [],
    },
  ],
});
const flush = () => act(async () => {});

describe('NotebookPane', () => {
  it('sends a changed result format at once, and an equal one not at all', () => {
    const pane = renderPane({ initialDocument: 'x = 1\ny' });
    expect(sent.map((s) => s.args)).toEqual([
      { document: 'x = 1\ny', activeLineIndex: 0, resultFormat: format },
    ]);
    pane.render({ resultFormat: { ...format } });
    expect(sent).toHaveLength(1);
    const comma = { ...format, decimalSeparator: 'comma' } as const;
    pane.render({ resultFormat: comma });
    expect(sent.map((s) => s.args.resultFormat)).toEqual([format, comma]);
  });

  it('drops every answer in flight on setDocument and asks again 300 ms later', async () => {
    vi.useFakeTimers();
    const pane = renderPane({ initialDocument: 'old' });
    act(() => pane.handle.current!.setDocument('a\r\nb'));
    expect(pane.onDocumentChange).toHaveBeenCalledWith('a\nb');
    expect(pane.handle.current!.getDocument()).toBe('a\nb');

    sent[0]!.resolve(reply('old'));
    await flush();
    expect(pane.onEvaluation).not.toHaveBeenCalled();

    act(() => {
      vi.advanceTimersByTime(299);
    });
    expect(sent).toHaveLength(1);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(sent.map((s) => s.args.document)).toEqual(['old', 'a\nb']);
    expect(sent[1]!.args.activeLineIndex).toBe(0);

    sent[1]!.reject('Command evaluate_notebook not allowed by ACL');
    await flush();
    expect(pane.onEvaluation).toHaveBeenCalledExactlyOnceWith(
      null,
      'Command evaluate_notebook not allowed by ACL',
    );
  });

  it('changes nothing when the empty text replaces the empty text', () => {
    vi.useFakeTimers();
    const pane = renderPane();
    act(() => pane.handle.current!.setDocument(''));
    act(() => {
      vi.advanceTimersByTime(1000);
    });
    expect(pane.onDocumentChange).not.toHaveBeenCalled();
    expect(sent).toHaveLength(1);
  });

  it('reads the newest callbacks, not those of the first render', async () => {
    const pane = renderPane();
    const later = vi.fn<NotebookPaneProps['onEvaluation']>();
    pane.render({ onEvaluation: later });
    sent[0]!.resolve(reply('1'));
    await flush();
    expect(pane.onEvaluation).not.toHaveBeenCalled();
    expect(later).toHaveBeenCalledExactlyOnceWith(reply('1'), null);
  });

  it('has no text once unmounted, and ignores setDocument then', () => {
    const pane = renderPane({ initialDocument: 'kept' });
    const handle = pane.handle.current!;
    act(() => root.unmount());
    expect(handle.getDocument()).toBe('');
    handle.setDocument('ignored');
    expect(pane.onDocumentChange).not.toHaveBeenCalled();
    root = createRoot(container);
  });
});
