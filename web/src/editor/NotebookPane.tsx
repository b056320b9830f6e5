import { useEffect, useImperativeHandle, useLayoutEffect, useRef, useState, type Ref } from 'react';
import { autocompletion, completionKeymap, startCompletion } from '@codemirror/autocomplete';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { highlightSelectionMatches, search, searchKeymap } from '@codemirror/search';
import { EditorState, Prec, type Extension, type StateEffect, type Text } from '@codemirror/state';
import {
  drawSelection,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
  type ViewUpdate,
} from '@codemirror/view';
import {
  evaluateNotebook,
  type EvaluationArgs,
  type NotebookResultFormat,
} from '../host/evaluateNotebook';
import { styleNonce } from '../host/styleNonce';
import { caretBlink } from './caretBlink';
import { editorContextMenu } from './editorContextMenu';
import { EditorPageMenu } from './EditorPageMenu';
import {
  createEvaluationCycle,
  cursorLineIndexOf,
  evaluationArgs,
  updateTrigger,
  type EvaluationCycle,
} from './evaluationRequests';
import {
  connectHorizontalScroll,
  scrollerOverflowTheme,
  scrollIntoViewSideways,
  syncHorizontalScroll,
} from './horizontalScroll';
import { errorMarksExtension, setErrorMarksEffect } from './errorMarks';
import { closeCompletionOnTypedWord, notebookCompletionSource } from './notebookCompletion';
import { notebookEditorTheme } from './notebookEditorTheme';
import { notebookLanguage } from './notebookLanguage';
import type { NotebookEvaluationDto } from './notebookTypes';
import { resultGutter, setResultsEffect } from './resultGutter';
import { searchHitCountPlugin } from './searchHitCount';
import { smartCopyClipboardFilter } from './smartCopy';

export interface NotebookPaneProps {
  ref?: Ref<NotebookPaneHandle>;
  /** The text the editor starts with; later values are not looked at. */
  initialDocument?: string;
  /** Sent with every request; a change sends one at once. */
  resultFormat: NotebookResultFormat;
  smartCopyAsDefault?: boolean;
  nativeContextMenus?: boolean;
  /** Told of every applied answer: a reply, or a failure's text. */
  onEvaluation: (reply: NotebookEvaluationDto | null, error: string | null) => void;
  onDocumentChange?: (text: string) => void;
}

export interface NotebookPaneHandle {
  getDocument(): string;
  setDocument(text: string): void;
  /**
   * Shows `text` as the document `shownKey`, keeping the editor's current
   * state (its text, undo history and selection) under `hiddenKey` when one
   * is given. The state kept under `shownKey` comes back when its text is
   * still `text`; otherwise the text starts with an undo history of its own.
   * Not an edit: nothing is undoable across documents. Answers still in
   * flight are dropped, the shown text is evaluated at once, and the editor
   * takes the keyboard focus, so that typing goes to the text just shown.
   */
  showDocument(text: string, shownKey: string, hiddenKey: string | null): void;
  /** Drops the state kept under `key`. */
  forgetDocument(key: string): void;
  /** Gives the editor the keyboard focus, unless it holds it already (in its search panel, say). */
  focus(): void;
}

/** An editor state put aside while its document is not shown, with its scroll position. */
interface KeptDocument {
  state: EditorState;
  scroll: StateEffect<unknown>;
}

// Explicit completion on a Mac; elsewhere Ctrl-Space (in completionKeymap) is the only key.
// Enter on an option that is already typed in full makes a new line.
const notebookCompletionKeys = [
  { mac: 'Ctrl-Shift-Space', run: startCompletion },
  { mac: 'Cmd-.', run: startCompletion },
  { key: 'Enter', run: closeCompletionOnTypedWord },
  ...completionKeymap,
];

type NotebookCycle = EvaluationCycle<EditorView, NotebookEvaluationDto>;

/**
 * The whole text of a document, made once per document: the change handler
 * and the owner (who stores the text after every change) ask for the same one.
 */
function textCache(): (doc: Text) => string {
  let last: { doc: Text; text: string } | null = null;
  return (doc) => {
    if (last?.doc !== doc) last = { doc, text: doc.toString() };
    return last.text;
  };
}

/** What the extensions ask of the pane; settings are read when they are needed. */
interface PaneHooks {
  lastReply: () => NotebookEvaluationDto | null;
  onUpdate: (update: ViewUpdate) => void;
  nativeContextMenus: () => boolean;
  smartCopyAsDefault: () => boolean;
  openPageMenu: (x: number, y: number) => void;
}

/** Every editor extension in one place; the order decides precedence and the gutters' order. */
function notebookExtensions(hooks: PaneHooks): Extension[] {
  return [
    EditorState.allowMultipleSelections.of(true),
    drawSelection(),
    caretBlink,
    history(),
    notebookLanguage,
    lineNumbers(),
    resultGutter,
    highlightActiveLineGutter(),
    highlightActiveLine(),
    errorMarksExtension,
    autocompletion({
      override: [notebookCompletionSource(hooks.lastReply)],
      compareCompletions: (a, b) => a.label.localeCompare(b.label),
      // Its keys are bound below, at highest precedence, beside ours.
      defaultKeymap: false,
    }),
    Prec.highest(keymap.of(notebookCompletionKeys)),
    search(),
    searchHitCountPlugin,
    highlightSelectionMatches(),
    keymap.of([...searchKeymap, ...defaultKeymap, ...historyKeymap, indentWithTab]),
    editorContextMenu({
      nativeContextMenus: hooks.nativeContextMenus,
      smartCopyAsDefault: hooks.smartCopyAsDefault,
      openPageMenu: hooks.openPageMenu,
    }),
    smartCopyClipboardFilter(hooks.smartCopyAsDefault),
    notebookEditorTheme,
    scrollerOverflowTheme,
    scrollIntoViewSideways,
    EditorView.updateListener.of(hooks.onUpdate),
    EditorView.cspNonce.of(styleNonce()),
  ];
}

export function NotebookPane(props: NotebookPaneProps) {
  const { ref } = props;
  // Callbacks set up once with the editor read the props of the latest render through this.
  const latest = useRef(props);
  useLayoutEffect(() => {
    latest.current = props;
  });

  const hostRef = useRef<HTMLDivElement>(null);
  const stripRef = useRef<HTMLDivElement>(null);
  const spacerRef = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const extensionsRef = useRef<Extension[]>([]);
  const keptDocuments = useRef(new Map<string, KeptDocument>());
  const cursorLineIndex = useRef(0);
  const [wholeText] = useState(textCache);
  const seenFormatJson = useRef<string | null>(null);
  // Where the page-drawn context menu is open, in client coordinates.
  const [menuAt, setMenuAt] = useState<{ x: number; y: number } | null>(null);

  // The sequence outlives the editor view, so an answer to a destroyed editor
  // (or to an earlier one in a remount) can never be applied to a newer one.
  const [cycle] = useState<NotebookCycle>(() =>
    createEvaluationCycle<EditorView, EvaluationArgs, NotebookEvaluationDto>({
      send: evaluateNotebook,
      argsFor: (view) => evaluationArgs(view.state, latest.current.resultFormat),
      applied: (view, reply, error) => {
        latest.current.onEvaluation(reply, error);
        // A failure empties the column and the underlines as well.
        if (viewRef.current === view) {
          view.dispatch({ effects: [setErrorMarksEffect.of(reply), setResultsEffect.of(reply)] });
        }
      },
    }),
  );

  useEffect(() => {
    const host = hostRef.current;
    const strip = stripRef.current;
    const spacer = spacerRef.current;
    if (!host || !strip || !spacer) return;

    const onUpdate = (update: ViewUpdate) => {
      if (update.geometryChanged || update.docChanged) {
        const updated = update.view;
        requestAnimationFrame(() => {
          if (viewRef.current === updated) syncHorizontalScroll(updated, strip, spacer);
        });
      }
      const trigger = updateTrigger(update.docChanged, update.state, cursorLineIndex.current);
      if (trigger === null) return;
      if (trigger === 'documentChanged')
        latest.current.onDocumentChange?.(wholeText(update.state.doc));
      cursorLineIndex.current = cursorLineIndexOf(update.state);
      cycle.scheduleEvaluation(update.view);
    };

    extensionsRef.current = notebookExtensions({
      lastReply: () => cycle.lastReply,
      onUpdate,
      nativeContextMenus: () => latest.current.nativeContextMenus ?? false,
      smartCopyAsDefault: () => latest.current.smartCopyAsDefault ?? false,
      openPageMenu: (x, y) => setMenuAt({ x, y }),
    });
    const view = new EditorView({
      parent: host,
      state: EditorState.create({
        doc: latest.current.initialDocument ?? '',
        extensions: extensionsRef.current,
      }),
    });
    viewRef.current = view;
    const disconnectStrip = connectHorizontalScroll(view, strip, spacer);

    seenFormatJson.current = JSON.stringify(latest.current.resultFormat);
    cursorLineIndex.current = cursorLineIndexOf(view.state);
    cycle.requestEvaluation(view);

    return () => {
      disconnectStrip();
      cycle.cancelScheduledEvaluation();
      viewRef.current = null;
      view.destroy();
    };
  }, [cycle]);

  // A new format is sent at once; a timer already running is left to fire as planned.
  const formatJson = JSON.stringify(props.resultFormat);
  useEffect(() => {
    if (seenFormatJson.current === formatJson) return;
    seenFormatJson.current = formatJson;
    if (viewRef.current) cycle.requestEvaluation(viewRef.current);
  }, [cycle, formatJson]);

  useImperativeHandle(
    ref,
    () => ({
      getDocument: () => (viewRef.current ? wholeText(viewRef.current.state.doc) : ''),
      setDocument: (text: string) => {
        const view = viewRef.current;
        if (!view) return;
        cycle.cancelScheduledEvaluation();
        // Whatever is still in flight answers for the text being replaced.
        cycle.supersedeRequests();
        view.dispatch({
          changes: { from: 0, to: view.state.doc.length, insert: text },
          selection: { anchor: 0 },
          scrollIntoView: true,
        });
      },
      showDocument: (text: string, shownKey: string, hiddenKey: string | null) => {
        const view = viewRef.current;
        const strip = stripRef.current;
        const spacer = spacerRef.current;
        if (!view || !strip || !spacer) return;
        cycle.cancelScheduledEvaluation();
        cycle.supersedeRequests();
        const kept = keptDocuments.current;
        const hidden = view.state;
        if (hiddenKey !== null)
          kept.set(hiddenKey, { state: hidden, scroll: view.scrollSnapshot() });
        const restored = kept.get(shownKey);
        kept.delete(shownKey);
        const reuse = restored !== undefined && wholeText(restored.state.doc) === text;
        // A state of its own, so that the history and the selection are this document's only.
        view.setState(
          reuse
            ? restored.state
            : EditorState.create({ doc: text, extensions: extensionsRef.current }),
        );
        cursorLineIndex.current = cursorLineIndexOf(view.state);
        view.dispatch({ effects: reuse ? restored.scroll : EditorView.scrollIntoView(0) });
        requestAnimationFrame(() => {
          if (viewRef.current === view) syncHorizontalScroll(view, strip, spacer);
        });
        // Reported like an edit of the text, which only an empty text replaced by an empty one is not.
        if (hidden.doc.length > 0 || view.state.doc.length > 0) {
          latest.current.onDocumentChange?.(wholeText(view.state.doc));
        }
        cycle.requestEvaluation(view);
        view.focus();
      },
      forgetDocument: (key: string) => {
        keptDocuments.current.delete(key);
      },
      focus: () => {
        const view = viewRef.current;
        if (view && !view.dom.contains(document.activeElement)) view.focus();
      },
    }),
    [cycle, wholeText],
  );

  return (
    <div className="notebookPaneScrollShell">
      <div className="cm-notebook-host" ref={hostRef} />
      <div className="notebookPaneHScroll" ref={stripRef}>
        <div className="notebookPaneHSpacer" ref={spacerRef} />
      </div>
      {menuAt && !props.nativeContextMenus && (
        <EditorPageMenu
          x={menuAt.x}
          y={menuAt.y}
          smartCopyAsDefault={props.smartCopyAsDefault ?? false}
          getView={() => viewRef.current}
          onClose={() => setMenuAt(null)}
        />
      )}
    </div>
  );
}
