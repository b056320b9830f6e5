import { afterEach, describe, expect, it, vi } from 'vitest';
import { decodeBase64, encodeBase64 } from '../host/ipc';
import { installFakeShell, ShellFailure } from '../testSupport/fakeShell';
import {
  decodeNotebookBytes,
  defaultSavePath,
  encodeNotebookText,
  openNotebookFile,
  readNotebookFile,
  saveNotebookFile,
} from './notebookFile';

afterEach(() => {
  vi.unstubAllGlobals();
});

const bytes = (...values: number[]) => new Uint8Array(values);
const utf8 = (text: string) => new TextEncoder().encode(text);

describe('the notebook file format', () => {
  it.each([
    ['a leading byte-order mark is dropped', bytes(0xef, 0xbb, 0xbf, 0x61), 'a'],
    ['only the first of two marks', bytes(0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf, 0x31), '\uFEFF1'],
    ['a mark later in the text stays', bytes(0x31, 0xef, 0xbb, 0xbf), '1\uFEFF'],
    ['carriage returns stay for the editor to convert', utf8('a = 1\r\nb\rc\n'), 'a = 1\r\nb\rc\n'],
    ['a malformed byte becomes U+FFFD', bytes(0x61, 0xff, 0x62), 'a\uFFFDb'],
    ['a sequence cut short becomes U+FFFD', bytes(0x31, 0xe2, 0x82), '1\uFFFD'],
    ['an empty file is an empty text', bytes(), ''],
  ])('decoding: %s', (_, input, text) => {
    expect(decodeNotebookBytes(input)).toBe(text);
  });

  it('writes UTF-8 without a mark, U+FFFD as its own bytes', () => {
    expect([...encodeNotebookText('€ \uFFFD')]).toEqual([0xe2, 0x82, 0xac, 0x20, 0xef, 0xbf, 0xbd]);
    expect([...encodeNotebookText('')]).toEqual([]);
  });

  it.each([
    [{ title: 'Untitled 2' }, 'Untitled 2.quor'],
    [{ title: 'plan.quor' }, 'plan.quor'],
    [{ title: 'budget.quor copy' }, 'budget.quor copy.quor'],
    [{ title: 'notes.quor', filePath: '/home/ana/work/notes.quor' }, '/home/ana/work/notes.quor'],
    [{ title: 'notes', filePath: '' }, 'notes.quor'],
  ])('the save dialog starts with the tab %j as %j', (tab, path) => {
    expect(defaultSavePath(tab)).toBe(path);
  });
});

const filters = [{ name: 'Quorvell notebook', extensions: ['quor'] }];

describe('opening', () => {
  it('asks for one notebook file and reads the chosen path', async () => {
    const shell = installFakeShell((cmd) => {
      if (cmd === 'dialog|open') return '/home/ana/plan.quor';
      if (cmd === 'fs|read_file') return encodeBase64(bytes(0xef, 0xbb, 0xbf, 0x78, 0x0d, 0x0a));
    });
    await expect(openNotebookFile()).resolves.toEqual({
      path: '/home/ana/plan.quor',
      text: 'x\r\n',
    });
    expect(shell.calls).toEqual([
      {
        cmd: 'dialog|open',
        args: { multiple: false, directory: false, filters, title: 'Open notebook' },
      },
      { cmd: 'fs|read_file', args: { path: '/home/ana/plan.quor' } },
    ]);
  });

  it.each([
    ['a list', ['/a.quor', '/b.quor'], '/a.quor'],
    ['a cancel', null, null],
    ['an empty list', [], null],
    ['an empty path', '', null],
  ])('takes the first path of %s, and treats no path as a cancel', async (_, picked, read) => {
    const shell = installFakeShell((cmd) => {
      if (cmd === 'dialog|open') return picked;
      if (cmd === 'fs|read_file') return encodeBase64(utf8('1'));
    });
    const opened = await openNotebookFile();
    expect(opened?.path ?? null).toBe(read);
    expect(shell.calls.filter((call) => call.cmd === 'fs|read_file')).toHaveLength(read ? 1 : 0);
  });

  it.each([
    ['the dialog', 'dialog|open'],
    ['the read', 'fs|read_file'],
  ])('throws the shell failure of %s to the caller', async (_, failing) => {
    installFakeShell((cmd) => {
      if (cmd === failing) return new ShellFailure('forbidden path: /etc/plan.quor');
      if (cmd === 'dialog|open') return '/etc/plan.quor';
    });
    await expect(openNotebookFile()).rejects.toBe('forbidden path: /etc/plan.quor');
  });

  it('reads a recent file by path, throwing its failure', async () => {
    const shell = installFakeShell((cmd, args) => {
      if (args.path === '/gone.quor') return new ShellFailure('No such file or directory');
      if (cmd === 'fs|read_file') return encodeBase64(utf8('a\uFFFD'));
    });
    await expect(readNotebookFile('/home/ana/x.quor')).resolves.toEqual({
      path: '/home/ana/x.quor',
      text: 'a\uFFFD',
    });
    await expect(readNotebookFile('/gone.quor')).rejects.toBe('No such file or directory');
    expect(shell.calls.map((call) => call.cmd)).toEqual(['fs|read_file', 'fs|read_file']);
  });
});

describe('saving', () => {
  function savingShell(chosen: string | null) {
    return installFakeShell((cmd) => (cmd === 'dialog|save' ? chosen : undefined));
  }
  const written = (shell: ReturnType<typeof savingShell>) =>
    shell.calls
      .filter((call) => call.cmd === 'fs|write_file')
      .map((call) => ({
        path: call.args.path,
        text: new TextDecoder('utf-8', { ignoreBOM: true }).decode(
          decodeBase64(call.args.data as string),
        ),
      }));

  it('writes a tab with a path without asking', async () => {
    const shell = savingShell('/unused.quor');
    const options = { path: '/home/ana/a.quor', text: 'price = 5 €\n', forceDialog: false };
    await expect(saveNotebookFile({ ...options, defaultPath: '/home/ana/a.quor' })).resolves.toBe(
      '/home/ana/a.quor',
    );
    expect(shell.calls.map((call) => call.cmd)).toEqual(['fs|write_file']);
    expect(written(shell)).toEqual([{ path: '/home/ana/a.quor', text: 'price = 5 €\n' }]);
  });

  it.each([
    ['a tab without a path', undefined, false],
    ['a tab with an empty path', '', false],
    ['Save As on a tab with a path', '/home/ana/a.quor', true],
  ])('asks for the target for %s and writes where the user chose', async (_, path, forceDialog) => {
    const shell = savingShell('/home/ana/chosen');
    const saved = await saveNotebookFile({
      path,
      text: 'total = 3',
      forceDialog,
      defaultPath: 'start.quor',
    });
    expect(saved).toBe('/home/ana/chosen');
    expect(shell.calls[0]).toEqual({
      cmd: 'dialog|save',
      args: { filters, defaultPath: 'start.quor', title: 'Save notebook' },
    });
    expect(written(shell)).toEqual([{ path: '/home/ana/chosen', text: 'total = 3' }]);
  });

  it('ends with null and writes nothing when the dialog is cancelled', async () => {
    const shell = savingShell(null);
    await expect(
      saveNotebookFile({ text: 'x', forceDialog: true, defaultPath: 'x.quor' }),
    ).resolves.toBeNull();
    expect(written(shell)).toEqual([]);
  });

  it('throws a write failure to the caller', async () => {
    installFakeShell((cmd) => {
      if (cmd === 'fs|write_file') return new ShellFailure('forbidden path: /srv/a.quor');
    });
    await expect(
      saveNotebookFile({ path: '/srv/a.quor', text: '', forceDialog: false, defaultPath: '' }),
    ).rejects.toBe('forbidden path: /srv/a.quor');
  });
});

it('does nothing outside the desktop shell', async () => {
  const invoke = vi.fn();
  vi.stubGlobal('window', { __QUORVELL_IPC__: { invoke } });
  await expect(openNotebookFile()).resolves.toBeNull();
  await expect(readNotebookFile('/home/ana/a.quor')).resolves.toBeNull();
  await expect(
    saveNotebookFile({ path: '/home/ana/a.quor', text: 'x', forceDialog: false, defaultPath: '' }),
  ).resolves.toBeNull();
  expect(invoke).not.toHaveBeenCalled();
});
