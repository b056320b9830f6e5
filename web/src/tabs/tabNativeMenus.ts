// The tab bar's two menus as the host's popup menus. Each item calls the
// handler it was made with; the records are released once the popup is over.

import { isDesktopHost } from '../host/ipc';
import type { MenuEntry, MenuItemOptions } from '../host/menu';
import { loadMenu } from '../host/services';

export interface TabNativeMenuOptions {
  fileIo: boolean;
  filePath?: string;
  onSave?: (tabId: string) => void;
  onSaveAs?: (tabId: string) => void;
  onDuplicate: (tabId: string) => void;
  onShowFilePath: (tabId: string) => void;
}

export interface NewTabNativeMenuOptions {
  canReopen: boolean;
  onNewTab: () => void;
  onReopen: () => void;
}

type MenuModule = Awaited<ReturnType<typeof loadMenu>>;
/** One entry to make: an item, or the separator. */
type EntrySpec = MenuItemOptions | 'Separator';

/** Makes the entries in order, then the menu; pops it up and releases it all. */
async function popUp(menus: MenuModule, specs: readonly EntrySpec[]): Promise<void> {
  const entries: MenuEntry[] = [];
  for (const spec of specs) {
    entries.push(
      await (spec === 'Separator'
        ? menus.PredefinedMenuItem.new('Separator')
        : menus.MenuItem.new(spec)),
    );
  }
  const menu = await menus.Menu.new(entries);
  try {
    await menu.popup();
  } finally {
    await Promise.all([menu, ...entries].map((record) => record.close()));
  }
}

export async function showTabNativeMenu(
  tabId: string,
  options: TabNativeMenuOptions,
): Promise<void> {
  if (!isDesktopHost()) return;
  const specs: EntrySpec[] = [];
  if (options.fileIo) {
    specs.push(
      { id: 'tabbar-save', text: 'Save', action: () => options.onSave?.(tabId) },
      { id: 'tabbar-save-as', text: 'Save As…', action: () => options.onSaveAs?.(tabId) },
      'Separator',
    );
  }
  if (options.filePath) {
    specs.push({
      id: 'tabbar-show-file-path',
      text: 'Show file path',
      action: () => options.onShowFilePath(tabId),
    });
  }
  specs.push({
    id: 'tabbar-duplicate',
    text: 'Duplicate tab',
    action: () => options.onDuplicate(tabId),
  });
  await popUp(await loadMenu(), specs);
}

export async function showNewTabNativeMenu(options: NewTabNativeMenuOptions): Promise<void> {
  if (!isDesktopHost()) return;
  const { canReopen } = options;
  await popUp(await loadMenu(), [
    { id: 'tabbar-new', text: 'New tab', action: options.onNewTab },
    {
      id: 'tabbar-reopen',
      text: 'Reopen closed',
      enabled: canReopen,
      action: () => {
        if (canReopen) options.onReopen();
      },
    },
  ]);
}
