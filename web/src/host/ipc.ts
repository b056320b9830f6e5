// The page's one door to the desktop shell. The shell injects its bridge
// before any page script runs; everything here reads it at call time so that
// a plain browser (no bridge) fails with the web view's own errors.

/** Marker object that stands for a page callback inside a command's arguments. */
export interface ChannelRef {
  readonly __channel__: number;
}

export interface HostBridge {
  invoke(cmd: string, args?: object): Promise<unknown>;
  /**
   * As invoke, answered in the command's transport form where it has one
   * (its caller decodes it). The shell's bridge has it; stand-ins may not.
   */
  invokeTransport?(cmd: string, args?: object): Promise<unknown>;
  channel(callback: (payload: unknown) => void): ChannelRef;
  deliver(id: number, payload: unknown): void;
}

declare global {
  interface Window {
    readonly __QUORVELL_HOST__?: true;
    readonly __QUORVELL_IPC__?: HostBridge;
  }
}

/** The label of the page's window; the shell accepts calls only from it. */
export const mainWindowLabel = 'main';

/** True inside the desktop shell. Not cached: callers ask at every use. */
export function isDesktopHost(): boolean {
  return window.__QUORVELL_HOST__ === true;
}

/**
 * Runs a shell command. Resolves with its JSON value; rejects with the
 * failure value (a plain string from the shell). Without the bridge the
 * property access itself throws, which the async function turns into a
 * rejection carrying the web view's TypeError.
 */
export async function invoke<T>(cmd: string, args?: object): Promise<T> {
  // No guard on purpose: a missing bridge must throw the engine's own TypeError.
  return (await window.__QUORVELL_IPC__!.invoke(cmd, args)) as T;
}

/**
 * How a failed call reads in the banner and the error boxes: the shell fails
 * with plain strings, the web view with Error objects.
 */
export function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Registers a callback the shell can send messages to; pass the result in a command's args. */
export function channel(callback: (payload: unknown) => void): ChannelRef {
  return window.__QUORVELL_IPC__!.channel(callback);
}

// Bytes cross the bridge as Base64 text: JSON has no byte type, and a number
// array costs several times the size.

export function encodeBase64(bytes: Uint8Array): string {
  let binary = '';
  // Chunked so String.fromCharCode never sees more arguments than the engine allows.
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

export function decodeBase64(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
