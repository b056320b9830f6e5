// A stand-in for the desktop shell in Node tests: it records every command,
// hands out menu handles in call order, keeps the channels so a test can
// choose a menu item, and answers other commands through `answer`.

import { onTestFinished, vi } from 'vitest';
import type { ChannelRef, HostBridge } from '../host/ipc';

export interface ShellCall {
  cmd: string;
  args: Record<string, unknown>;
}

/** An answer that fails the command with the shell's error text. */
export class ShellFailure {
  constructor(readonly text: string) {}
}

/** The answer to a command (a `ShellFailure` fails it), or undefined for the default. */
export type ShellAnswer = (cmd: string, args: Record<string, unknown>) => unknown;

export function installFakeShell(answer: ShellAnswer = () => undefined) {
  const calls: ShellCall[] = [];
  const channels: ((payload: unknown) => void)[] = [];
  let nextRid = 1;
  const bridge: HostBridge = {
    invoke(cmd, args = {}) {
      const recorded = args as Record<string, unknown>;
      calls.push({ cmd, args: recorded });
      const answered = answer(cmd, recorded);
      // The shell fails with plain strings, not Error objects.
      // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
      if (answered instanceof ShellFailure) return Promise.reject(answered.text);
      if (answered !== undefined) return Promise.resolve(answered);
      if (cmd !== 'menu|new') return Promise.resolve(null);
      const rid = nextRid++;
      const options = recorded.options as { id?: string };
      return Promise.resolve([rid, options.id ?? `rid${rid}`]);
    },
    channel(callback) {
      channels.push(callback);
      return { __channel__: channels.length - 1 };
    },
    deliver: (id, payload) => channels[id]?.(payload),
  };
  installOnWindow({ __QUORVELL_HOST__: true, __QUORVELL_IPC__: bridge });

  /** Chooses the menu item made with `id`, as the shell does through its channel. */
  function choose(id: string): void {
    const made = calls.find(
      (call) => call.cmd === 'menu|new' && (call.args.options as { id?: string }).id === id,
    );
    if (!made) throw new Error(`no menu item ${id}`);
    bridge.deliver((made.args.handler as ChannelRef).__channel__, { id });
  }

  return { calls, choose };
}

/**
 * What the shell's script adds to the page's global object: on a DOM
 * environment's window for this test only, else as a window of its own.
 */
function installOnWindow(added: Record<string, unknown>) {
  if (typeof window === 'undefined') {
    vi.stubGlobal('window', added);
    return;
  }
  for (const [name, value] of Object.entries(added)) {
    Object.defineProperty(window, name, { value, configurable: true });
  }
  onTestFinished(() => {
    for (const name of Object.keys(added)) Reflect.deleteProperty(window, name);
  });
}
