// The result column's width: the handle on the column's edge that drags it,
// and the width remembered across starts. The width lives in a custom
// property on the notebook host, where the style sheet picks it up.

import { EditorView, ViewPlugin, type PluginValue, type ViewUpdate } from '@codemirror/view';

export const minResultGutterWidthPx = 125;
export const maxResultGutterWidthPx = 480;

/** The class of the result column, which the handle is put on. */
export const resultGutterClass = 'cm-notebook-result-gutter';

const widthStorageKey = 'quorvell.notebookResultGutterWidthPx';
const widthProperty = '--notebook-result-gutter-width';
const hostClass = 'cm-notebook-host';
const handleClass = 'cm-notebook-result-gutter-resize';

/** Whether an event's target is the width handle rather than a cell. */
export function isOnResizeHandle(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(`.${handleClass}`) !== null;
}

/** Rounds (a half up) and keeps the width within the column's limits. */
export function clampGutterWidth(width: number): number {
  return Math.min(maxResultGutterWidthPx, Math.max(minResultGutterWidthPx, Math.round(width)));
}

// The leading decimal integer, as in "200px" or " 130"; null without one.
function leadingInteger(text: string): number | null {
  const value = Number.parseInt(text, 10);
  return Number.isNaN(value) ? null : value;
}

/**
 * The stored column width, clamped, or null when none is stored, the text
 * holds no number, or the storage cannot be read.
 */
export function loadGutterWidth(storage?: Pick<Storage, 'getItem'>): number | null {
  try {
    const raw = (storage ?? window.localStorage).getItem(widthStorageKey);
    if (raw === null) return null;
    const value = leadingInteger(raw);
    return value === null ? null : clampGutterWidth(value);
  } catch {
    return null;
  }
}

function storeGutterWidth(width: number): void {
  try {
    window.localStorage.setItem(widthStorageKey, String(width));
  } catch {
    // Storage switched off or full: the width simply is not remembered.
  }
}

/** Sets the column width on the host, where the style sheet picks it up. */
export function setGutterWidth(host: HTMLElement, width: number): void {
  host.style.setProperty(widthProperty, `${clampGutterWidth(width)}px`);
}

class ResultGutterResize implements PluginValue {
  /** Aborted when the editor goes, which removes the handle's listener. */
  readonly resizeAbort = new AbortController();
  private dragAbort: AbortController | null = null;

  constructor(view: EditorView) {
    this.applyStoredWidth(view);
    this.attachResizeHandle(view);
  }

  update(update: ViewUpdate): void {
    // The gutters may be redrawn from scratch; put the handle back if so.
    if (update.geometryChanged || update.docChanged) this.attachResizeHandle(update.view);
  }

  destroy(): void {
    this.resizeAbort.abort();
    this.dragAbort?.abort();
  }

  notebookHost(view: EditorView): HTMLElement | null {
    const parent = view.dom.parentElement;
    return parent?.classList.contains(hostClass) ? parent : null;
  }

  applyStoredWidth(view: EditorView): void {
    const host = this.notebookHost(view);
    const width = loadGutterWidth();
    if (host && width !== null) setGutterWidth(host, width);
  }

  attachResizeHandle(view: EditorView): void {
    const column = view.dom.querySelector<HTMLElement>(`.${resultGutterClass}`);
    if (!column || column.querySelector(`:scope > .${handleClass}`)) return;
    const host = this.notebookHost(view);
    if (!host) return;
    const handle = document.createElement('div');
    handle.className = handleClass;
    handle.setAttribute('aria-hidden', 'true');
    column.appendChild(handle);
    handle.addEventListener(
      'pointerdown',
      (event) => this.startDrag(view, host, column, handle, event),
      { signal: this.resizeAbort.signal },
    );
  }

  private startDrag(
    view: EditorView,
    host: HTMLElement,
    column: HTMLElement,
    handle: HTMLElement,
    down: PointerEvent,
  ): void {
    if (down.button !== 0) return;
    down.preventDefault();
    const startX = down.clientX;
    const startWidth = column.getBoundingClientRect().width;
    try {
      handle.setPointerCapture(down.pointerId);
    } catch {
      // Without capture the drag still works while the pointer stays on the handle.
    }
    this.dragAbort?.abort();
    const drag = new AbortController();
    this.dragAbort = drag;
    const { signal } = drag;

    const move = (event: PointerEvent) => {
      setGutterWidth(host, clampGutterWidth(startWidth + event.clientX - startX));
      view.requestMeasure();
    };
    const end = (event: PointerEvent) => {
      try {
        handle.releasePointerCapture(event.pointerId);
      } catch {
        // Capture was never taken or is already gone.
      }
      drag.abort();
      if (this.dragAbort === drag) this.dragAbort = null;
      // Read back what is in force, so a click without a move stores it too.
      const value = leadingInteger(getComputedStyle(host).getPropertyValue(widthProperty).trim());
      if (value !== null) storeGutterWidth(clampGutterWidth(value));
      view.requestMeasure();
    };
    handle.addEventListener('pointermove', move, { signal });
    handle.addEventListener('pointerup', end, { signal });
    handle.addEventListener('pointercancel', end, { signal });
  }
}

/** Sets the stored width on the host and keeps the drag handle on the column. */
export const resultGutterResizePlugin = ViewPlugin.fromClass(ResultGutterResize);
