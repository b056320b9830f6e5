import { afterEach, describe, expect, it, vi } from 'vitest';
import { LogicalPosition, LogicalSize, PhysicalPosition, PhysicalSize } from './dpi';
import {
  channel,
  decodeBase64,
  encodeBase64,
  failureText,
  invoke,
  isDesktopHost,
  type HostBridge,
} from './ipc';

// Tests run in Node: each one installs the `window` it needs, the way the
// shell's injected script (or its absence) would leave it.
afterEach(() => {
  vi.unstubAllGlobals();
});

function fakeBridge() {
  return {
    invoke: vi.fn<HostBridge['invoke']>(() => Promise.resolve('0.2.3')),
    channel: vi.fn<HostBridge['channel']>(() => ({ __channel__: 17 })),
    deliver: vi.fn<HostBridge['deliver']>(),
  };
}

describe('isDesktopHost', () => {
  it('reads the marker afresh at every call', () => {
    const win: Record<string, unknown> = {};
    vi.stubGlobal('window', win);
    expect(isDesktopHost()).toBe(false);
    win.__QUORVELL_HOST__ = true;
    expect(isDesktopHost()).toBe(true);
    delete win.__QUORVELL_HOST__;
    expect(isDesktopHost()).toBe(false);
  });

  it.each([['true'], [1], [{}], [null]])('is false for a marker of %j', (marker) => {
    vi.stubGlobal('window', { __QUORVELL_HOST__: marker });
    expect(isDesktopHost()).toBe(false);
  });
});

describe('invoke', () => {
  it('forwards the command and arguments and resolves with the reply', async () => {
    const bridge = fakeBridge();
    vi.stubGlobal('window', { __QUORVELL_IPC__: bridge });
    const args = { document: '1 + 1', activeLineIndex: 0 };
    await expect(invoke('evaluate_notebook', args)).resolves.toBe('0.2.3');
    expect(bridge.invoke).toHaveBeenCalledExactlyOnceWith('evaluate_notebook', args);
  });

  it('rejects with the shell failure value unchanged', async () => {
    const bridge = fakeBridge();
    bridge.invoke.mockRejectedValueOnce('forbidden path: /etc/passwd');
    vi.stubGlobal('window', { __QUORVELL_IPC__: bridge });
    await expect(invoke('fs|read_file', { path: '/etc/passwd' })).rejects.toBe(
      'forbidden path: /etc/passwd',
    );
  });

  it('finds a bridge installed after the module was loaded', async () => {
    vi.stubGlobal('window', {});
    await expect(invoke('app|version')).rejects.toBeInstanceOf(TypeError);
    vi.stubGlobal('window', { __QUORVELL_IPC__: fakeBridge() });
    await expect(invoke('app|version')).resolves.toBe('0.2.3');
  });

  it('fails with the engine’s own TypeError in a plain browser', async () => {
    vi.stubGlobal('window', {});
    const failure: unknown = await invoke('evaluate_notebook', {}).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(TypeError);
    // Not a message of ours: whatever the engine says about the missing object.
    expect((failure as TypeError).message).not.toMatch(/quorvell|host|shell/i);
  });
});

describe('failureText', () => {
  it.each<[unknown, string]>([
    [
      new Error('invalid args `resultFormat` for command `evaluate_notebook`: x'),
      'invalid args `resultFormat` for command `evaluate_notebook`: x',
    ],
    [
      new TypeError("Cannot read properties of undefined (reading 'invoke')"),
      "Cannot read properties of undefined (reading 'invoke')",
    ],
    [
      'Command evaluate_notebook not allowed by ACL',
      'Command evaluate_notebook not allowed by ACL',
    ],
    [42, '42'],
    [null, 'null'],
  ])('of %o is %j', (error, text) => {
    expect(failureText(error)).toBe(text);
  });
});

describe('channel', () => {
  it('registers the callback with the bridge and returns its marker', () => {
    const bridge = fakeBridge();
    vi.stubGlobal('window', { __QUORVELL_IPC__: bridge });
    const callback = vi.fn();
    expect(channel(callback)).toEqual({ __channel__: 17 });
    expect(bridge.channel).toHaveBeenCalledExactlyOnceWith(callback);
  });

  it('throws a TypeError without the bridge', () => {
    vi.stubGlobal('window', {});
    expect(() => channel(() => {})).toThrow(TypeError);
  });
});

describe('Base64 bytes', () => {
  it.each([
    [[], ''],
    [[0x66], 'Zg=='],
    [[0x66, 0x6f], 'Zm8='],
    [[0x66, 0x6f, 0x6f], 'Zm9v'],
    [[0xef, 0xbb, 0xbf, 0x31, 0x0d, 0x0a], '77u/MQ0K'],
    [[0x00, 0xff, 0xfe, 0x80], 'AP/+gA=='],
  ])('%j <-> %j', (bytes, text) => {
    expect(encodeBase64(Uint8Array.from(bytes))).toBe(text);
    expect(Array.from(decodeBase64(text))).toEqual(bytes);
  });

  it('round-trips a buffer longer than one encoding chunk', () => {
    const bytes = Uint8Array.from({ length: 3 * 0x8000 + 2 }, (_, i) => (i * 31) & 0xff);
    const text = encodeBase64(bytes);
    expect(text).toHaveLength(4 * Math.ceil(bytes.length / 3));
    expect(decodeBase64(text).every((byte, i) => byte === bytes[i])).toBe(true);
  });
});

describe('dpi conversions', () => {
  it.each([
    // logical, scale, physical
    [[800, 600], 1, [800, 600]],
    [[800, 600], 2, [1600, 1200]],
    [[1100, 720], 1.25, [1375, 900]],
    [[101, 33], 1.5, [152, 50]], // 151.5 and 49.5 round up to whole pixels
    [[0.4, 10.2], 1, [0, 10]],
  ])('logical %j at %d gives physical %j', ([w, h], scale, [pw, ph]) => {
    const size = new LogicalSize(w!, h!).toPhysical(scale);
    expect(size).toBeInstanceOf(PhysicalSize);
    expect([size.width, size.height]).toEqual([pw, ph]);
    const position = new LogicalPosition(w!, h!).toPhysical(scale);
    expect(position).toBeInstanceOf(PhysicalPosition);
    expect([position.x, position.y]).toEqual([pw, ph]);
  });

  it.each([
    // physical, scale, logical
    [[1600, 1200], 2, [800, 600]],
    [[1375, 900], 1.25, [1100, 720]],
    [[151, 49], 2, [75.5, 24.5]],
  ])('physical %j at %d gives logical %j', ([w, h], scale, [lw, lh]) => {
    const size = new PhysicalSize(w!, h!).toLogical(scale);
    expect(size).toBeInstanceOf(LogicalSize);
    expect([size.width, size.height]).toEqual([lw, lh]);
    const position = new PhysicalPosition(w!, h!).toLogical(scale);
    expect(position).toBeInstanceOf(LogicalPosition);
    expect([position.x, position.y]).toEqual([lw, lh]);
  });
});
