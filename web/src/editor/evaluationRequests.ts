// The notebook's evaluation cycle, free of the editor's view and of the DOM:
// what a request carries, when the editor asks for one, and which answers
// count. The pane wires it to the editor; tests drive it with fakes.

import type { EditorState } from '@codemirror/state';
import type { EvaluationArgs, NotebookResultFormat } from '../host/evaluateNotebook';
import { failureText } from '../host/ipc';

/** The pause in typing after which the text is sent. */
export const evaluationDebounceMs = 300;

/** 0-based line of the main selection's head: the line the engine treats as being typed. */
export function cursorLineIndexOf(state: EditorState): number {
  return state.doc.lineAt(state.selection.main.head).number - 1;
}

export function evaluationArgs(
  state: EditorState,
  resultFormat: NotebookResultFormat,
): EvaluationArgs {
  return {
    // Text.toString joins lines with "\n" whatever breaks the text came with.
    document: state.doc.toString(),
    activeLineIndex: cursorLineIndexOf(state),
    resultFormat,
  };
}

/**
 * What an editor update asks of the cycle. `cursorLineIndex` is the line the
 * pane saw last; a cursor move within that line is not worth a request.
 */
export function updateTrigger(
  docChanged: boolean,
  state: EditorState,
  cursorLineIndex: number,
): 'documentChanged' | 'lineChanged' | null {
  if (docChanged) return 'documentChanged';
  return cursorLineIndexOf(state) !== cursorLineIndex ? 'lineChanged' : null;
}

export interface EvaluationCycleHooks<Target, Args, Reply> {
  /** Sends one request. Answers may arrive in any order. */
  send(args: Args): Promise<Reply>;
  /** The request for this target, read at the moment it is sent. */
  argsFor(target: Target): Args;
  /** Told of the answer to the newest request only: a reply, or a failure's text. */
  applied(target: Target, reply: Reply | null, error: string | null): void;
}

export interface EvaluationCycle<Target, Reply> {
  /** Raised by every request and by `supersedeRequests`; answers carry the value they were sent with. */
  readonly evaluationSequence: number;
  /** The last applied successful reply; a failure leaves it in place. */
  readonly lastReply: Reply | null;
  requestEvaluation(target: Target): void;
  scheduleEvaluation(target: Target): void;
  cancelScheduledEvaluation(): void;
  /** Makes every answer still in flight stale, e.g. when the whole text is replaced. */
  supersedeRequests(): void;
}

export function createEvaluationCycle<Target, Args, Reply>(
  hooks: EvaluationCycleHooks<Target, Args, Reply>,
): EvaluationCycle<Target, Reply> {
  let evaluationSequence = 0;
  let lastReply: Reply | null = null;
  let pendingTimer: ReturnType<typeof setTimeout> | null = null;

  function requestEvaluation(target: Target): void {
    const sequence = ++evaluationSequence;
    // Runs at once (the text is read now); a send that throws becomes this request's failure.
    const sent = (async () => hooks.send(hooks.argsFor(target)))();
    void sent.then(
      (reply) => {
        if (sequence !== evaluationSequence) return;
        lastReply = reply;
        hooks.applied(target, reply, null);
      },
      (error: unknown) => {
        if (sequence !== evaluationSequence) return;
        hooks.applied(target, null, failureText(error));
      },
    );
  }

  function cancelScheduledEvaluation(): void {
    if (pendingTimer === null) return;
    clearTimeout(pendingTimer);
    pendingTimer = null;
  }

  function scheduleEvaluation(target: Target): void {
    cancelScheduledEvaluation();
    pendingTimer = setTimeout(() => {
      pendingTimer = null;
      requestEvaluation(target);
    }, evaluationDebounceMs);
  }

  return {
    get evaluationSequence() {
      return evaluationSequence;
    },
    get lastReply() {
      return lastReply;
    },
    requestEvaluation,
    scheduleEvaluation,
    cancelScheduledEvaluation,
    supersedeRequests() {
      evaluationSequence++;
    },
  };
}
