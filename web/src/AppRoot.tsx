import { useCallback, useState } from 'react';
import type { NotebookEvaluationDto } from './editor/notebookTypes';
import { NotebookPane } from './editor/NotebookPane';
import type { NotebookResultFormat } from './editor/evaluationRequests';

// The engine's own default; the settings will supply the user's choice.
const resultFormat: NotebookResultFormat = {
  maximumFractionDigits: 2,
  roundingMode: 'halfEven',
  thousandSeparator: 'none',
  decimalSeparator: 'period',
};

/** The page's root: one notebook editor, with the last evaluation failure above it. */
export function AppRoot() {
  const [evaluationError, setEvaluationError] = useState<string | null>(null);
  const handleEvaluation = useCallback(
    (_reply: NotebookEvaluationDto | null, error: string | null) => {
      setEvaluationError(error);
    },
    [],
  );

  return (
    <div className="appShell">
      <main className="notebookMain">
        <section className="editorPane" aria-label="Notebook">
          {evaluationError && (
            <div className="notebookGlobalError" role="alert">
              <pre className="notebookGlobalErrorPre">{evaluationError}</pre>
            </div>
          )}
          <NotebookPane
            initialDocument=""
            resultFormat={resultFormat}
            onEvaluation={handleEvaluation}
          />
        </section>
      </main>
    </div>
  );
}
