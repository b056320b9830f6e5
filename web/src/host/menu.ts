// Native menus. Every record is one "menu|new" call that returns the shell's
// handle; a menu names its entries by handle, so entries are made first.

import { channel, invoke, mainWindowLabel } from './ipc';

export type MenuKind = 'MenuItem' | 'Predefined' | 'Submenu' | 'Menu';

export type PredefinedItemName =
  'Separator' | 'Quit' | 'Undo' | 'Redo' | 'Cut' | 'Copy' | 'Paste' | 'SelectAll';

/** A shell-side menu object: its handle, its id and its kind. */
abstract class MenuResource {
  protected constructor(
    readonly rid: number,
    readonly id: string,
    readonly kind: MenuKind,
  ) {}

  /** Releases the shell object; the page must not use this record afterwards. */
  async close(): Promise<void> {
    await invoke<null>('resources|close', { rid: this.rid });
  }

  protected static create(kind: MenuKind, options: object, handler?: object) {
    return invoke<[number, string]>(
      'menu|new',
      handler ? { kind, options, handler } : { kind, options },
    );
  }
}

export type MenuEntry = MenuItem | PredefinedMenuItem | Submenu;

function itemRefs(items: readonly MenuEntry[]): [number, MenuKind][] {
  return items.map((item) => [item.rid, item.kind]);
}

export interface MenuItemOptions {
  id: string;
  text: string;
  /** E.g. "CmdOrCtrl+Shift+S"; CmdOrCtrl is Ctrl here. */
  accelerator?: string;
  /** Enabled when absent. */
  enabled?: boolean;
  action?: () => void;
}

export class MenuItem extends MenuResource {
  static async new(options: MenuItemOptions): Promise<MenuItem> {
    const { action, ...rest } = options;
    // The shell releases the callback once neither a menu of its nor the
    // page's handle holds the item: an activation that races close() still
    // finds it.
    const handler = channel(() => action?.());
    const [rid, id] = await MenuResource.create(
      'MenuItem',
      {
        id: rest.id,
        text: rest.text,
        accelerator: rest.accelerator,
        enabled: rest.enabled,
      },
      handler,
    );
    return new MenuItem(rid, id, 'MenuItem');
  }
}

export class PredefinedMenuItem extends MenuResource {
  static async new(item: PredefinedItemName): Promise<PredefinedMenuItem> {
    const [rid, id] = await MenuResource.create('Predefined', { item });
    return new PredefinedMenuItem(rid, id, 'Predefined');
  }
}

export class Submenu extends MenuResource {
  static async new(text: string, items: readonly MenuEntry[]): Promise<Submenu> {
    const [rid, id] = await MenuResource.create('Submenu', { text, items: itemRefs(items) });
    return new Submenu(rid, id, 'Submenu');
  }
}

export class Menu extends MenuResource {
  static async new(items: readonly MenuEntry[]): Promise<Menu> {
    const [rid, id] = await MenuResource.create('Menu', { items: itemRefs(items) });
    return new Menu(rid, id, 'Menu');
  }

  /** Installs this menu as the window's menu bar, replacing the one before. */
  async setAsAppMenu(): Promise<void> {
    await invoke<null>('menu|set_as_app_menu', { rid: this.rid });
  }

  /** Shows the menu at the pointer; resolves once it has closed. */
  async popup(): Promise<void> {
    await invoke<null>('menu|popup', {
      rid: this.rid,
      kind: this.kind,
      window: mainWindowLabel,
      at: null,
    });
  }
}
