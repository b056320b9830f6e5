// A menu drawn by the page, where the host's popup menus are not available.
// Its owner decides when it opens and closes.

import type { Ref } from 'react';

export type PageMenuEntry =
  { label: string; onSelect: () => void; disabled?: boolean } | 'separator';

export interface PageMenuProps {
  ref?: Ref<HTMLDivElement>;
  /** The top-left corner, in viewport coordinates. */
  x: number;
  y: number;
  entries: readonly PageMenuEntry[];
}

export function PageMenu({ ref, x, y, entries }: PageMenuProps) {
  return (
    <div ref={ref} className="tabBarContextMenu" role="menu" style={{ left: x, top: y }}>
      {entries.map((entry, index) =>
        entry === 'separator' ? (
          <div key={index} className="tabBarContextMenuSep" role="separator" />
        ) : (
          <button
            key={index}
            type="button"
            role="menuitem"
            className="tabBarContextMenuItem"
            disabled={entry.disabled}
            onClick={entry.onSelect}
          >
            {entry.label}
          </button>
        ),
      )}
    </div>
  );
}
