import { invoke } from './ipc';
import { whileBoxIsUp } from './shellBoxes';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  title?: string;
}

export interface SaveDialogOptions {
  filters?: DialogFilter[];
  defaultPath?: string;
  title?: string;
}

export interface MessageDialogOptions {
  title: string;
  kind: 'error' | 'info';
}

export interface AskDialogOptions {
  title: string;
  kind: 'warning' | 'info';
  /** Without labels the toolkit's own Yes and No buttons are used. */
  okLabel?: string;
  cancelLabel?: string;
}

function showBox<T>(cmd: string, args: object): Promise<T> {
  return whileBoxIsUp(() => invoke<T>(cmd, args));
}

/** A path, a list of paths when `multiple`, or null when cancelled. */
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return showBox('dialog|open', {
    multiple: options.multiple ?? false,
    directory: options.directory ?? false,
    filters: options.filters ?? [],
    title: options.title,
  });
}

/** The chosen path as typed (no extension added), or null when cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return showBox('dialog|save', {
    filters: options.filters ?? [],
    defaultPath: options.defaultPath,
    title: options.title,
  });
}

/** Resolves once the box's one OK button is pressed. */
export async function message(text: string, options: MessageDialogOptions): Promise<void> {
  await showBox<null>('dialog|message', {
    message: text,
    title: options.title,
    kind: options.kind,
  });
}

/** True for the yes button. */
export function ask(text: string, options: AskDialogOptions): Promise<boolean> {
  return showBox('dialog|ask', {
    message: text,
    title: options.title,
    kind: options.kind,
    okLabel: options.okLabel,
    cancelLabel: options.cancelLabel,
  });
}
