// The engine's reply to `evaluate_notebook`, as the page receives it. Field
// names are the JSON keys the engine writes; every key is always present and
// an absent text arrives as null.

/** What a line turned out to be; `name` only for an assignment. */
export type LineKindDto =
  | { readonly type: 'empty' }
  | { readonly type: 'comment' }
  | { readonly type: 'expression' }
  | { readonly type: 'assignment'; readonly name: string }
  | { readonly type: 'error' };

export interface EvaluatedLineDto {
  /** 0-based line index. */
  readonly id: number;
  /** `id` + 1. */
  readonly lineNumber: number;
  /** The raw line. */
  readonly source: string;
  readonly kind: LineKindDto;
  readonly resultText: string | null;
  readonly message: string | null;
  /** Names defined above this line, sorted by the engine. */
  readonly availableVariables: readonly string[];
}

export interface NotebookEvaluationDto {
  /** One entry per text line, in text order; empty for an empty text. */
  readonly lines: readonly EvaluatedLineDto[];
}
