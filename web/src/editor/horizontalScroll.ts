// The editor's own horizontal scrollbar is hidden (it would sit on top of the
// last line); a thin strip under the editor stands in for it and the two
// scroll positions follow each other.

import type { EditorView } from '@codemirror/view';

/** Keeps the scroller from showing its own horizontal bar, whatever the theme says. */
export function forceScrollerOverflow(scroller: HTMLElement): void {
  scroller.style.setProperty('overflow-x', 'hidden', 'important');
  scroller.style.setProperty('overflow-y', 'auto', 'important');
}

export function syncHorizontalScroll(
  view: EditorView,
  strip: HTMLElement,
  spacer: HTMLElement,
): void {
  const scroller = view.scrollDOM;
  spacer.style.width = `${scroller.scrollWidth}px`;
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
    scroller.scrollLeft = strip.scrollLeft;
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

  const resizeObserver = new ResizeObserver(() => {
    forceScrollerOverflow(scroller);
    sync();
  });
  resizeObserver.observe(scroller);

  const firstFrame = requestAnimationFrame(() => {
    forceScrollerOverflow(scroller);
    sync();
  });

  return () => {
    cancelAnimationFrame(firstFrame);
    resizeObserver.disconnect();
    scroller.removeEventListener('scroll', onScrollerScroll);
    strip.removeEventListener('scroll', onStripScroll);
    scroller.removeEventListener('wheel', onWheel);
  };
}
