// The editor's evaluation requests on their way to the shell. They ask for
// the reply's transport form, whose size is linear in the notebook (the
// reply itself gives every line the whole list of names visible there), and
// hand the editor the very reply it reads.

import type { NotebookEvaluationDto } from '../editor/notebookTypes';
import { decodeEvaluationTransport } from './evaluationTransport';
import { invoke } from './ipc';

const evaluateNotebookCommand = 'evaluate_notebook';

/** How the engine writes results; the same four keys, in this order, as the engine reads them. */
export interface NotebookResultFormat {
  maximumFractionDigits: number;
  roundingMode: 'halfEven' | 'halfUp' | 'halfDown' | 'down' | 'up' | 'floor' | 'ceiling';
  thousandSeparator: 'none' | 'comma' | 'space';
  decimalSeparator: 'period' | 'comma';
}

/** The argument object of `evaluate_notebook`; key order is part of the call. */
export interface EvaluationArgs {
  document: string;
  activeLineIndex: number;
  resultFormat: NotebookResultFormat;
}

/** `evaluate_notebook` with `args`; fails as the command fails, or on a malformed answer. */
export async function evaluateNotebook(args: EvaluationArgs): Promise<NotebookEvaluationDto> {
  const bridge = window.__QUORVELL_IPC__;
  // A bridge without the transport form (a test's stand-in) gets the plain call.
  if (typeof bridge?.invokeTransport !== 'function') {
    return invoke<NotebookEvaluationDto>(evaluateNotebookCommand, args);
  }
  return decodeEvaluationTransport(await bridge.invokeTransport(evaluateNotebookCommand, args));
}
