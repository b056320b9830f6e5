// The editor's own horizontal scrollbar is hidden (it would sit on top of the
// last line); a thin strip under the editor stands in for it and the two
// scroll positions follow each other.

import { Prec, type Extension, type SelectionRange } from '@codemirror/state';
import { Direction, EditorView } from '@codemirror/view';

/** The editor's scroller keeps its vertical bar and leaves the horizontal one to the strip. */
export const scrollerOverflowTheme: Extension = Prec.highest(
  EditorView.theme({ '.cm-scroller': { overflowX: 'hidden', overflowY: 'auto' } }, { dark: false }),
);

interface ScrollOptions {
  // The editor's scroll strategies; the editor does not export their type.
  x: 'nearest' | 'start' | 'end' | 'center';
  xMargin: number;
}

/**
 * How far the scroller must move sideways to show `range` as the editor
 * would, were its horizontal overflow not hidden: the same strategies and
 * margin, and the gutters, which stay at the left edge, count as covering
 * the text under them.
 */
function sidewaysMove(
  view: EditorView,
  range: SelectionRange,
  { x, xMargin }: ScrollOptions,
): number {
  const scroller = view.scrollDOM;
  // A range measured after a later edit may point past the end.
  const length = view.state.doc.length;
  if (scroller.scrollWidth <= scroller.clientWidth || range.to > length) return 0;
  const head = view.coordsAtPos(range.head, range.assoc || (range.head > range.anchor ? -1 : 1));
  if (!head) return 0;
  let { left, right } = head;
  const anchor = range.empty
    ? null
    : view.coordsAtPos(range.anchor, range.anchor > range.head ? -1 : 1);
  if (anchor) {
    left = Math.min(left, anchor.left);
    right = Math.max(right, anchor.right);
  }

  const box = scroller.getBoundingClientRect();
  let visibleLeft = box.left;
  let visibleRight = box.left + scroller.clientWidth * view.scaleX;
  for (const covered of view.state.facet(EditorView.coveredMargins)) {
    const margins = covered(view);
    if (margins?.left != null) visibleLeft = Math.max(visibleLeft, margins.left);
    if (margins?.right != null) visibleRight = Math.min(visibleRight, margins.right);
  }
  const margin = Math.max(Math.min(xMargin, scroller.offsetWidth), -scroller.offsetWidth);
  const side = range.head < range.anchor ? -1 : 1;
  const ltr = view.textDirection === Direction.LTR;

  if (x === 'nearest') {
    if (left < visibleLeft + margin) {
      const move = left - (visibleLeft + margin);
      return side > 0 && right > visibleRight + move ? right - visibleRight + margin : move;
    }
    if (right > visibleRight - margin) {
      const move = right - visibleRight + margin;
      return side < 0 && left < visibleLeft + move ? left - (visibleLeft + margin) : move;
    }
    return 0;
  }
  const width = visibleRight - visibleLeft;
  const targetLeft =
    x === 'center'
      ? left + (right - left) / 2 - width / 2
      : (x === 'start') === ltr
        ? left - margin
        : right - width + margin;
  return targetLeft - visibleLeft;
}

const sidewaysScrollKey = {};

/**
 * The editor scrolls a position into view sideways only in a scroller whose
 * horizontal overflow may scroll, which ours may not; so every scroll into
 * view (a cursor move, typing, a search hit, a replaced text) also moves the
 * scroller sideways here. The editor scrolls vertically itself; the layout
 * may not be read inside this handler, so the sideways move is measured in
 * the same measuring pass, right after the vertical one.
 */
export const scrollIntoViewSideways: Extension = EditorView.scrollHandler.of(
  (view, range, options) => {
    view.requestMeasure({
      key: sidewaysScrollKey,
      read: (measured) => sidewaysMove(measured, range, options),
      write: (move, measured) => {
        if (move) measured.scrollDOM.scrollLeft += move / measured.scaleX;
      },
    });
    return false;
  },
);

export function syncHorizontalScroll(
  view: EditorView,
  strip: HTMLElement,
  spacer: HTMLElement,
): void {
  const scroller = view.scrollDOM;
  spacer.style.width = `${scroller.scrollWidth}px`;
  // The strip stops where the scroller's vertical bar begins, so that both
  // have the same range: a wider strip could not reach the scroller's last
  // pixels and would pull it back from the end of the longest line.
  strip.style.marginRight = `${scroller.offsetWidth - scroller.clientWidth}px`;
  const overflow = Math.max(0, scroller.scrollWidth - scroller.clientWidth);
  if (overflow === 0) {
    strip.style.display = 'none';
    scroller.scrollLeft = 0;
    strip.scrollLeft = 0;
    return;
  }
  strip.style.removeProperty('display');
  const position = Math.min(Math.max(0, scroller.scrollLeft), overflow);
  scroller.scrollLeft = position;
  strip.scrollLeft = position;
}

/**
 * Ties the strip to the editor's scroller: scrolling either moves the other,
 * a sideways wheel scrolls the text, and a resize re-measures. Returns the
 * function that undoes all of it.
 */
export function connectHorizontalScroll(
  view: EditorView,
  strip: HTMLElement,
  spacer: HTMLElement,
): () => void {
  const scroller = view.scrollDOM;
  const sync = () => syncHorizontalScroll(view, strip, spacer);

  const onScrollerScroll = () => {
    strip.scrollLeft = scroller.scrollLeft;
  };
  const onStripScroll = () => {
    // The strip echoes the scroller as far as its own range reaches, which
    // lags behind a line that grows until the next sync: only a scroll of the
    // strip's own moves the scroller.
    const echo = Math.min(scroller.scrollLeft, strip.scrollWidth - strip.clientWidth);
    if (Math.abs(strip.scrollLeft - echo) >= 1) scroller.scrollLeft = strip.scrollLeft;
  };
  const onWheel = (event: WheelEvent) => {
    const overflow = scroller.scrollWidth - scroller.clientWidth;
    if (overflow <= 0) return;
    if (!event.shiftKey && Math.abs(event.deltaX) <= Math.abs(event.deltaY)) return;
    event.preventDefault();
    scroller.scrollLeft += event.shiftKey ? event.deltaY : event.deltaX;
  };

  scroller.addEventListener('scroll', onScrollerScroll);
  strip.addEventListener('scroll', onStripScroll);
  scroller.addEventListener('wheel', onWheel, { passive: false });

  const resizeObserver = new ResizeObserver(sync);
  resizeObserver.observe(scroller);
  const firstFrame = requestAnimationFrame(sync);

  return () => {
    cancelAnimationFrame(firstFrame);
    resizeObserver.disconnect();
    scroller.removeEventListener('scroll', onScrollerScroll);
    strip.removeEventListener('scroll', onStripScroll);
    scroller.removeEventListener('wheel', onWheel);
  };
}
