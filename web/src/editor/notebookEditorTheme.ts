import { EditorView } from '@codemirror/view';

// Every colour and size here is a custom property of the style sheet, resolved
// on the editor host. The class "dark" on the page root swaps their values, so
// one theme, declared light, serves both schemes.

const monoFont = "ui-monospace, 'SF Mono', Menlo, Monaco, monospace";
const listMonoFont = "ui-monospace, 'SF Mono', Menlo, Monaco, Consolas, monospace";
const pageFont = 'system-ui, -apple-system, "Segoe UI", Roboto, sans-serif';

const panelShadow = 'rgba(15, 23, 42, 0.06)';

// Kept as a plain object as well, so tests can check which properties it uses.
export const notebookEditorThemeSpec = {
  '&': {
    backgroundColor: 'var(--cm-editor-bg)',
  },
  // Its overflow belongs to the pane: sideways it scrolls through the strip.
  '.cm-scroller': {
    fontFamily: monoFont,
    fontSize: 'var(--notebook-mono-size)',
    lineHeight: 'var(--notebook-line-box-height)',
  },
  '.cm-content': {
    padding: 'var(--notebook-content-pad-y) 0',
    caretColor: 'var(--cm-caret)',
    userSelect: 'text',
    WebkitUserSelect: 'text',
  },

  '.cm-gutters': {
    backgroundColor: 'transparent',
    color: 'var(--cm-gutter-fg)',
    border: 'none',
    borderRight: '1px solid var(--cm-gutter-border)',
  },
  '.cm-lineNumbers': {
    backgroundColor: 'var(--cm-lineno-bg)',
    color: 'var(--cm-lineno-fg)',
  },
  '.cm-lineNumbers .cm-gutterElement': {
    paddingLeft: 'var(--notebook-gutter-pad-left)',
    paddingRight: 'var(--notebook-gutter-pad-right)',
    minWidth: 'var(--notebook-lineno-width)',
  },
  '.cm-activeLine': {
    backgroundColor: 'var(--cm-active-line)',
  },
  '.cm-activeLineGutter': {
    backgroundColor: 'var(--cm-active-gutter)',
  },

  // Search and go-to-line panels.
  '.cm-panels': {
    backgroundColor: 'var(--color-surface-pane)',
    color: 'var(--color-text)',
  },
  '.cm-panels-top': {
    borderBottom: '1px solid var(--color-border)',
    boxShadow: `0 4px 14px ${panelShadow}`,
  },
  '.cm-panels-bottom': {
    borderTop: '1px solid var(--color-border)',
    boxShadow: `0 -4px 14px ${panelShadow}`,
  },
  '.cm-panel.cm-search, .cm-panel.cm-goto-line': {
    position: 'relative',
    display: 'flex',
    flexWrap: 'wrap',
    alignItems: 'center',
    gap: '8px 10px',
    padding: '10px 40px 12px 12px',
    fontFamily: pageFont,
    fontSize: '13px',
    lineHeight: 1.4,
  },
  // The go-to-line panel holds a form; it lays out as the same row.
  '.cm-panel.cm-goto-line form': {
    display: 'flex',
    flex: '1 1 auto',
    flexWrap: 'wrap',
    alignItems: 'center',
    gap: '8px 10px',
    margin: 0,
  },
  // A line break does nothing in a flex row, so the search panel's one is
  // replaced by a full-width item ordered between what precedes and follows it:
  // the replace field then starts a row of its own.
  '.cm-panel.cm-search br': {
    display: 'none',
  },
  '.cm-panel.cm-search::before': {
    content: '""',
    order: 1,
    flexBasis: '100%',
    height: 0,
  },
  '.cm-panel.cm-search br ~ *': {
    order: 2,
  },
  '.cm-panel.cm-search input, .cm-panel.cm-search button, .cm-panel.cm-search label': {
    margin: 0,
  },
  '.cm-panel.cm-search label, .cm-panel.cm-goto-line label': {
    display: 'inline-flex',
    alignItems: 'center',
    gap: '6px',
    fontSize: '12px',
    fontWeight: 500,
    color: 'var(--color-text-muted)',
    whiteSpace: 'nowrap',
  },
  '.cm-panel.cm-search input[type=checkbox]': {
    width: '15px',
    height: '15px',
    margin: 0,
    accentColor: 'var(--color-accent)',
  },
  '.cm-panel .cm-textfield': {
    flex: '1 1 11rem',
    minWidth: '9rem',
    margin: 0,
    padding: '7px 10px',
    border: '1px solid var(--color-border)',
    borderRadius: '6px',
    backgroundColor: 'var(--color-surface)',
    color: 'var(--color-text)',
    font: 'inherit',
    outline: 'none',
  },
  '.cm-panel .cm-textfield:focus-visible': {
    borderColor: 'var(--color-accent)',
    boxShadow: '0 0 0 3px var(--color-accent-hover)',
  },
  '.cm-panel .cm-button': {
    margin: 0,
    padding: '6px 11px',
    border: '1px solid var(--color-border)',
    borderRadius: '6px',
    backgroundColor: 'var(--color-surface)',
    backgroundImage: 'none',
    color: 'var(--color-text)',
    fontFamily: 'inherit',
    fontSize: '12px',
    fontWeight: 500,
    cursor: 'pointer',
  },
  '.cm-panel .cm-button:hover': {
    backgroundColor: 'var(--color-accent-hover)',
    borderColor: 'var(--color-accent)',
  },
  '.cm-panel .cm-button:active': {
    backgroundImage: 'none',
  },
  '.cm-panel.cm-search [name=close], .cm-panel .cm-dialog-close': {
    position: 'absolute',
    top: '8px',
    right: '8px',
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    width: '32px',
    height: '32px',
    margin: 0,
    padding: 0,
    border: 'none',
    borderRadius: '6px',
    backgroundColor: 'transparent',
    color: 'var(--color-text-muted)',
    font: 'inherit',
    fontSize: '18px',
    lineHeight: 1,
    cursor: 'pointer',
  },
  '.cm-panel.cm-search [name=close]:hover, .cm-panel .cm-dialog-close:hover': {
    backgroundColor: 'var(--color-accent-hover)',
    color: 'var(--color-text)',
  },
  '.cm-search-hit-count': {
    paddingRight: '4px',
    fontSize: '12px',
    fontWeight: 500,
    fontVariantNumeric: 'tabular-nums',
    color: 'var(--color-text-muted)',
    whiteSpace: 'nowrap',
  },
  '.cm-searchMatch': {
    backgroundColor: 'color-mix(in srgb, var(--color-accent) 22%, transparent)',
  },
  '.cm-searchMatch.cm-searchMatch-selected': {
    backgroundColor: 'color-mix(in srgb, var(--color-accent) 42%, transparent)',
  },

  // Completion list.
  '.cm-tooltip.cm-tooltip-autocomplete': {
    zIndex: 200,
    border: '1px solid var(--color-border)',
    borderRadius: '10px',
    backgroundColor: 'var(--color-surface)',
    color: 'var(--color-text)',
    boxShadow:
      '0 10px 28px color-mix(in srgb, var(--color-text) 12%, transparent), ' +
      '0 2px 6px color-mix(in srgb, var(--color-text) 8%, transparent)',
  },
  '.cm-tooltip.cm-tooltip-autocomplete > ul': {
    minWidth: '12rem',
    maxWidth: 'min(22rem, 92vw)',
    maxHeight: 'min(14rem, 42vh)',
    padding: '4px 0',
    overflowX: 'hidden',
    overflowY: 'auto',
    scrollbarWidth: 'thin',
    fontFamily: listMonoFont,
    fontSize: '12px',
    lineHeight: 1.35,
  },
  '.cm-tooltip.cm-tooltip-autocomplete > ul > li': {
    display: 'flex',
    alignItems: 'center',
    gap: '8px',
    margin: '0 6px',
    padding: '5px 10px 5px 8px',
    borderRadius: '6px',
    lineHeight: 1.35,
  },
  '.cm-tooltip.cm-tooltip-autocomplete > ul > completion-section': {
    display: 'block',
    padding: '10px 14px 4px',
    borderBottom: 'none',
    opacity: 1,
    fontFamily: pageFont,
    fontSize: '10px',
    fontWeight: 600,
    letterSpacing: '0.06em',
    textTransform: 'uppercase',
    color: 'var(--color-text-muted)',
    lineHeight: 1.35,
  },
  '.cm-tooltip-autocomplete ul li[aria-selected]': {
    background: 'var(--color-accent-hover)',
    color: 'var(--color-text)',
  },
  '.cm-tooltip-autocomplete-disabled ul li[aria-selected]': {
    background: 'color-mix(in srgb, var(--color-text-muted) 25%, transparent)',
  },
  '.cm-completionLabel': {
    flex: '1 1 auto',
    minWidth: 0,
    overflow: 'hidden',
    textOverflow: 'ellipsis',
  },
  '.cm-completionMatchedText': {
    textDecoration: 'none',
    fontWeight: 600,
    color: 'var(--color-accent)',
  },
  '.cm-completionDetail': {
    flex: '0 0 auto',
    marginLeft: 'auto',
    fontSize: '10px',
    fontStyle: 'normal',
    color: 'var(--color-text-muted)',
  },
  '.cm-completionListIncompleteTop:before, .cm-completionListIncompleteBottom:after': {
    fontSize: '11px',
    opacity: 0.45,
  },

  // Completion icons, drawn by option type.
  '.cm-completionIcon': {
    display: 'inline-flex',
    flex: '0 0 auto',
    alignItems: 'center',
    justifyContent: 'center',
    width: '12px',
    padding: 0,
    opacity: 1,
    fontSize: '12px',
    boxSizing: 'border-box',
  },
  '.cm-completionIcon-variable:after': {
    content: '""',
    display: 'block',
    width: '7px',
    height: '7px',
    borderRadius: '50%',
    backgroundColor: 'var(--syn-variable)',
  },
  '.cm-completionIcon-function:after': {
    content: '"ƒ"',
    fontSize: '12px',
    fontWeight: 600,
    fontStyle: 'normal',
    color: 'var(--syn-keyword)',
  },
  '.cm-completionIcon-constant:after': {
    content: '""',
    display: 'block',
    width: '6px',
    height: '6px',
    borderRadius: '2px',
    backgroundColor: 'var(--syn-number)',
  },
  '.cm-completionIcon-notebook:after': {
    content: '""',
    display: 'block',
    boxSizing: 'border-box',
    width: '8px',
    height: '5px',
    border: '2px solid var(--color-accent)',
    borderTop: 'none',
  },
};

export const notebookEditorTheme = EditorView.theme(notebookEditorThemeSpec, { dark: false });
