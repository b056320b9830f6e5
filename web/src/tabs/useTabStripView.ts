// What the tab strip shows of its tabs when they do not all fit: the shown
// tab always whole, and a mark at each edge behind which tabs lie hidden.

import { useEffect, useLayoutEffect, type RefObject } from 'react';

/**
 * Room kept beside the shown tab at an edge that hides more tabs, as wide as
 * the edge's fade (styles.css), so that the shown tab is never faded.
 */
const edgeRoomPx = 24;

/** Sets `data-hidden-start` and `data-hidden-end` on the strip where tabs lie out of sight. */
function markHiddenEdges(strip: HTMLElement): void {
  // Fractional scroll positions: a part of a pixel hides nothing.
  const hiddenStart = strip.scrollLeft > 0.5;
  const hiddenEnd = strip.scrollLeft + strip.clientWidth < strip.scrollWidth - 0.5;
  strip.toggleAttribute('data-hidden-start', hiddenStart);
  strip.toggleAttribute('data-hidden-end', hiddenEnd);
}

/**
 * Scrolls the strip, and nothing around it, until the shown tab lies wholly
 * inside it, with room for the fade where more tabs lie beyond it.
 */
function keepShownTabInView(strip: HTMLElement): void {
  const tab = strip.querySelector<HTMLElement>('.tabBarTab--active');
  if (tab) {
    const box = strip.getBoundingClientRect();
    const start = box.left + strip.clientLeft;
    const end = start + strip.clientWidth;
    const tabBox = tab.getBoundingClientRect();
    // The first and the last tab need no room for a fade beyond them.
    const roomBefore = tab.previousElementSibling ? edgeRoomPx : 0;
    const roomAfter = tab.nextElementSibling ? edgeRoomPx : 0;
    if (tabBox.left < start + roomBefore) {
      strip.scrollLeft -= start + roomBefore - tabBox.left;
    } else if (tabBox.right > end - roomAfter) {
      // A tab wider than the strip shows its start.
      strip.scrollLeft += Math.min(
        tabBox.right - (end - roomAfter),
        tabBox.left - (start + roomBefore),
      );
    }
  }
  markHiddenEdges(strip);
}

/**
 * Keeps the shown tab whole in sight whenever it changes, any tab changes its
 * size or place (`layoutKey`), or the strip its width; marks the hiding edges
 * as the strip scrolls.
 */
export function useTabStripView(
  stripRef: RefObject<HTMLElement | null>,
  activeTabId: string,
  layoutKey: string,
): void {
  // Before the paint: the new tab is never drawn out of sight first.
  useLayoutEffect(() => {
    if (stripRef.current) keepShownTabInView(stripRef.current);
  }, [stripRef, activeTabId, layoutKey]);

  useEffect(() => {
    const strip = stripRef.current;
    if (!strip) return;
    const onScroll = () => markHiddenEdges(strip);
    const resized = new ResizeObserver(() => keepShownTabInView(strip));
    strip.addEventListener('scroll', onScroll, { passive: true });
    resized.observe(strip);
    return () => {
      strip.removeEventListener('scroll', onScroll);
      resized.disconnect();
    };
  }, [stripRef]);
}
