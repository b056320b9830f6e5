// The tab strip above the editor. It holds no tab state: it shows the tabs it
// is given and calls the operations it is given.

import { useEffect, useRef, useState, type DragEvent, type MouseEvent } from 'react';
import { PageMenu, type PageMenuEntry } from './PageMenu';
import { hasFilePath, isTabDirty, type NotebookTab } from './session';
import { showNewTabNativeMenu, showTabNativeMenu } from './tabNativeMenus';
import { useTabStripView } from './useTabStripView';

export interface TabBarProps {
  tabs: readonly NotebookTab[];
  activeTabId: string;
  onSelect: (id: string) => void;
  onClose: (id: string) => void;
  onReorder: (from: number, to: number) => void;
  onNewTab: () => void;
  onDuplicateTab: (id: string) => void;
  /** Called only when `fileIoEnabled`. */
  onSaveTab?: (id: string) => void;
  onSaveAsTab?: (id: string) => void;
  onShowFilePath: (id: string) => void;
  onReopenClosedTab: () => void;
  canReopenClosed: boolean;
  onOpenSettings: () => void;
  onOpenHelp: () => void;
  /** The tab menu offers Save and Save As…. */
  fileIoEnabled?: boolean;
  /** The menus are the host's popup menus instead of the page's. */
  nativeContextMenus?: boolean;
}

type OpenMenu =
  { kind: 'tab'; tabId: string; x: number; y: number } | { kind: 'newTab'; x: number; y: number };

const dragFormat = 'text/plain';

function acceptMove(event: DragEvent) {
  event.preventDefault();
  event.dataTransfer.dropEffect = 'move';
}

const suppressContextMenu = (event: MouseEvent) => event.preventDefault();

export function TabBar(props: TabBarProps) {
  const { tabs, activeTabId, fileIoEnabled = false, nativeContextMenus = false } = props;
  const [openMenu, setOpenMenu] = useState<OpenMenu | null>(null);
  const tabMenuRef = useRef<HTMLDivElement>(null);
  const newTabMenuRef = useRef<HTMLDivElement>(null);
  const newTabButtonRef = useRef<HTMLButtonElement>(null);
  const stripRef = useRef<HTMLDivElement>(null);

  const stripLayout = tabs.map((tab) => `${tab.id} ${isTabDirty(tab)} ${tab.title}`).join('\n');
  useTabStripView(stripRef, activeTabId, stripLayout);

  // While a menu is open, a press anywhere else or Escape closes it. The "+"
  // button is left out: its context menu toggles the new-tab menu itself.
  useEffect(() => {
    if (!openMenu) return;
    const inside = (target: EventTarget | null) =>
      target instanceof Node &&
      [tabMenuRef, newTabMenuRef, newTabButtonRef].some((ref) => ref.current?.contains(target));
    const onPointerDown = (event: PointerEvent) => {
      if (!inside(event.target)) setOpenMenu(null);
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpenMenu(null);
    };
    document.addEventListener('pointerdown', onPointerDown, true);
    document.addEventListener('keydown', onKeyDown, true);
    return () => {
      document.removeEventListener('pointerdown', onPointerDown, true);
      document.removeEventListener('keydown', onKeyDown, true);
    };
  }, [openMenu]);

  function onTabContextMenu(event: MouseEvent, tab: NotebookTab) {
    event.preventDefault();
    if (!nativeContextMenus) {
      setOpenMenu({ kind: 'tab', tabId: tab.id, x: event.clientX, y: event.clientY });
      return;
    }
    setOpenMenu(null);
    showTabNativeMenu(tab.id, {
      fileIo: fileIoEnabled,
      filePath: tab.filePath,
      onSave: props.onSaveTab,
      onSaveAs: props.onSaveAsTab,
      onDuplicate: props.onDuplicateTab,
      onShowFilePath: props.onShowFilePath,
    }).catch((error: unknown) => console.error('native tab menu:', error));
  }

  function onNewTabContextMenu(event: MouseEvent<HTMLButtonElement>) {
    event.preventDefault();
    if (nativeContextMenus) {
      showNewTabNativeMenu({
        canReopen: props.canReopenClosed,
        onNewTab: props.onNewTab,
        onReopen: props.onReopenClosedTab,
      }).catch((error: unknown) => console.error('native new-tab menu:', error));
      return;
    }
    const box = event.currentTarget.getBoundingClientRect();
    setOpenMenu((open) =>
      open?.kind === 'newTab' ? null : { kind: 'newTab', x: box.left, y: box.bottom + 4 },
    );
  }

  function onDrop(event: DragEvent, to: number) {
    event.preventDefault();
    // parseInt reads the leading integer of whatever text was dropped.
    const from = Number.parseInt(event.dataTransfer.getData(dragFormat), 10);
    if (!Number.isNaN(from) && from !== to) props.onReorder(from, to);
  }

  /** Runs a menu item's action and closes the menu. */
  const choose = (action: () => void) => () => {
    setOpenMenu(null);
    action();
  };

  function tabMenuEntries(tab: NotebookTab): PageMenuEntry[] {
    const entries: PageMenuEntry[] = [];
    if (fileIoEnabled) {
      entries.push(
        { label: 'Save', onSelect: choose(() => props.onSaveTab?.(tab.id)) },
        { label: 'Save As…', onSelect: choose(() => props.onSaveAsTab?.(tab.id)) },
      );
    }
    if (hasFilePath(tab)) {
      entries.push('separator', {
        label: 'Show file path',
        onSelect: choose(() => props.onShowFilePath(tab.id)),
      });
    }
    entries.push({ label: 'Duplicate tab', onSelect: choose(() => props.onDuplicateTab(tab.id)) });
    return entries;
  }

  const menuTab = openMenu?.kind === 'tab' ? tabs.find((tab) => tab.id === openMenu.tabId) : null;

  return (
    <div
      className="tabBar"
      role="tablist"
      aria-label="Notebook tabs"
      onDragOver={acceptMove}
      onDrop={(event) => event.preventDefault()}
    >
      <div className="tabBarScroll" ref={stripRef}>
        {tabs.map((tab, index) => {
          const active = tab.id === activeTabId;
          const dirty = isTabDirty(tab);
          return (
            <div
              key={tab.id}
              role="tab"
              aria-selected={active}
              tabIndex={active ? 0 : -1}
              draggable
              className={`tabBarTab${active ? ' tabBarTab--active' : ''}${dirty ? ' tabBarTab--dirty' : ''}`}
              onClick={() => props.onSelect(tab.id)}
              onAuxClick={(event) => {
                if (event.button !== 1) return;
                event.preventDefault();
                props.onClose(tab.id);
              }}
              onContextMenu={(event) => onTabContextMenu(event, tab)}
              onDragStart={(event) => {
                event.dataTransfer.setData(dragFormat, String(index));
                event.dataTransfer.effectAllowed = 'move';
              }}
              onDragOver={acceptMove}
              onDrop={(event) => onDrop(event, index)}
            >
              <span className="tabBarTabLabel" title={tab.title}>
                {dirty && (
                  <span className="tabBarDirtyDot" aria-hidden="true">
                    •
                  </span>
                )}
                <span className="tabBarTabTitle">{tab.title}</span>
              </span>
              <button
                type="button"
                className="tabBarTabClose"
                aria-label={`Close ${tab.title}`}
                onClick={(event) => {
                  event.stopPropagation();
                  props.onClose(tab.id);
                }}
              >
                ×
              </button>
            </div>
          );
        })}
      </div>
      {openMenu?.kind === 'tab' && menuTab && (
        <PageMenu
          ref={tabMenuRef}
          x={openMenu.x}
          y={openMenu.y}
          entries={tabMenuEntries(menuTab)}
        />
      )}
      {openMenu?.kind === 'newTab' && (
        <PageMenu
          ref={newTabMenuRef}
          x={openMenu.x}
          y={openMenu.y}
          entries={[
            { label: 'New tab', onSelect: choose(props.onNewTab) },
            {
              label: 'Reopen closed',
              disabled: !props.canReopenClosed,
              onSelect: choose(props.onReopenClosedTab),
            },
          ]}
        />
      )}
      <button
        ref={newTabButtonRef}
        type="button"
        className="tabBarNewBtn"
        title="New tab menu"
        aria-label="Tab menu"
        aria-haspopup="menu"
        aria-expanded={openMenu?.kind === 'newTab'}
        onClick={props.onNewTab}
        onContextMenu={onNewTabContextMenu}
      >
        +
      </button>
      <button
        type="button"
        className="tabBarMenuBtn"
        title="Settings (Ctrl+, or ⌘,)"
        onClick={props.onOpenSettings}
        onContextMenu={suppressContextMenu}
      >
        Settings
      </button>
      <button
        type="button"
        className="tabBarMenuBtn"
        title="Keyboard shortcuts (Ctrl+Shift+H or ⌘⇧H)"
        onClick={props.onOpenHelp}
        onContextMenu={suppressContextMenu}
      >
        Shortcuts
      </button>
    </div>
  );
}
