import { useEffect, useRef } from 'react';
import type { EditorView } from '@codemirror/view';
import { copyWithOtherMode, runEditCommand, type EditCommand } from './editorContextMenu';
import { copyToggleLabel } from './smartCopy';

export interface EditorPageMenuProps {
  /** Client coordinates of the menu's top-left corner. */
  x: number;
  y: number;
  smartCopyAsDefault: boolean;
  /** The editor when an item is chosen. */
  getView: () => EditorView | null;
  onClose: () => void;
}

const editItems: [EditCommand, string][] = [
  ['cut', 'Cut'],
  ['copy', 'Copy'],
  ['paste', 'Paste'],
];

/**
 * The editor's context menu drawn by the page, in the markup of the tab
 * bar's menus. Mounted only while open: a press outside it or Escape (both seen before
 * anything else on the page can stop them) closes it.
 */
export function EditorPageMenu(props: EditorPageMenuProps) {
  const { x, y, smartCopyAsDefault, getView, onClose } = props;
  const menuRef = useRef<HTMLDivElement>(null);
  const onCloseRef = useRef(onClose);
  useEffect(() => {
    onCloseRef.current = onClose;
  });

  useEffect(() => {
    const onPointerDown = (event: PointerEvent) => {
      if (!menuRef.current?.contains(event.target as Node)) onCloseRef.current();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onCloseRef.current();
    };
    document.addEventListener('pointerdown', onPointerDown, true);
    window.addEventListener('keydown', onKeyDown, true);
    return () => {
      document.removeEventListener('pointerdown', onPointerDown, true);
      window.removeEventListener('keydown', onKeyDown, true);
    };
  }, []);

  const copyOther = () => {
    const view = getView();
    const copied = copyWithOtherMode({
      smartCopyAsDefault,
      getState: () => view?.state ?? null,
      focusEditor: () => view?.focus(),
    });
    if (copied) onClose();
  };

  return (
    <div
      className="tabBarContextMenu"
      role="menu"
      style={{ left: `${x}px`, top: `${y}px` }}
      ref={menuRef}
    >
      {editItems.map(([command, label]) => (
        <button
          key={command}
          type="button"
          className="tabBarContextMenuItem"
          role="menuitem"
          onClick={() => {
            if (runEditCommand(getView(), command)) onClose();
          }}
        >
          {label}
        </button>
      ))}
      <div className="tabBarContextMenuSep" role="separator" aria-hidden="true" />
      <button type="button" className="tabBarContextMenuItem" role="menuitem" onClick={copyOther}>
        {copyToggleLabel(smartCopyAsDefault)}
      </button>
    </div>
  );
}
