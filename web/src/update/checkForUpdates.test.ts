import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, ShellFailure, type ShellAnswer } from '../testSupport/fakeShell';
import { checkForUpdates, maxNotesCharacters, maxNotesLines } from './checkForUpdates';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const offered = (body: string | null) => ({
  rid: 7,
  currentVersion: '0.2.3',
  version: '0.2.4',
  date: null,
  body,
  rawJson: {},
});

/** The shell with an offered update (or none), the user's answer, and failures by command. */
function shell(
  update: ReturnType<typeof offered> | null,
  { yes = true, fail = {} }: { yes?: boolean; fail?: Record<string, string> } = {},
) {
  const answer: ShellAnswer = (cmd) => {
    if (cmd in fail) return new ShellFailure(fail[cmd]!);
    if (cmd === 'updater|check') return update ?? undefined;
    if (cmd === 'dialog|ask') return yes;
    return undefined;
  };
  return installFakeShell(answer);
}

const commands = (calls: { cmd: string }[]) => calls.map((call) => call.cmd);

describe('checkForUpdates', () => {
  it('does nothing at all outside the desktop shell', async () => {
    vi.stubGlobal('window', {});
    await expect(checkForUpdates()).resolves.toBeUndefined();
  });

  const upToDate = {
    cmd: 'dialog|message',
    args: {
      message: 'You are running the latest version of Quorvell.',
      title: 'No update',
      kind: 'info',
    },
  };
  it.each([
    ['from the menu', {}, [upToDate]],
    ['silently at start-up', { silentIfLatest: true }, []],
  ])('with no update says so %s', async (_, options, boxes) => {
    const { calls } = shell(null);
    await checkForUpdates(options);
    expect(calls).toEqual([{ cmd: 'updater|check', args: {} }, ...boxes]);
  });

  it.each([
    [
      'notes',
      'Faster parsing',
      'Version 0.2.4 is available.\n\nFaster parsing\n\nDownload and install now?',
    ],
    [
      'notes longer than the question shows, cut',
      'é'.repeat(maxNotesCharacters + 1),
      `Version 0.2.4 is available.\n\n${'é'.repeat(maxNotesCharacters)}…\n\nDownload and install now?`,
    ],
    [
      'notes of more lines than the question shows, cut',
      'line\n'.repeat(maxNotesLines + 5),
      `Version 0.2.4 is available.\n\n${'line\n'.repeat(maxNotesLines - 1)}line…\n\nDownload and install now?`,
    ],
    [
      'notes of the most the question shows',
      '😀'.repeat(maxNotesCharacters),
      `Version 0.2.4 is available.\n\n${'😀'.repeat(maxNotesCharacters)}\n\nDownload and install now?`,
    ],
    ['no notes', null, 'Version 0.2.4 is available.\n\nDownload and install now?'],
    ['empty notes', '', 'Version 0.2.4 is available.\n\nDownload and install now?'],
  ])('asks about an update with %s; no leaves everything as it was', async (_, body, message) => {
    const beforeInstall = vi.fn();
    const { calls } = shell(offered(body), { yes: false });
    await checkForUpdates({ beforeInstall, silentIfLatest: true });
    expect(calls).toEqual([
      { cmd: 'updater|check', args: {} },
      { cmd: 'dialog|ask', args: { message, title: 'Update available', kind: 'info' } },
    ]);
    expect(beforeInstall).not.toHaveBeenCalled();
  });

  it('on yes runs beforeInstall before the download of the offered update, then relaunches', async () => {
    const order: string[] = [];
    const { calls } = installFakeShell((cmd) => {
      order.push(cmd);
      if (cmd === 'updater|check') return offered('Faster parsing');
      if (cmd === 'dialog|ask') return true;
      return undefined;
    });
    await checkForUpdates({ beforeInstall: () => order.push('beforeInstall') });
    expect(order).toEqual([
      'updater|check',
      'dialog|ask',
      'beforeInstall',
      'updater|download_and_install',
      'process|restart',
    ]);
    const download = calls.find((call) => call.cmd === 'updater|download_and_install')!;
    expect(download.args).toEqual({ onEvent: { __channel__: 0 }, rid: 7 });
  });

  const signatureText = 'The signature was created with a different key than the one provided';
  it.each([
    ['the check', { 'updater|check': 'Could not fetch a valid release JSON from the remote' }],
    ['the question', { 'dialog|ask': 'the window is not ready' }],
    ['the download', { 'updater|download_and_install': signatureText }],
    ['the relaunch', { 'process|restart': 'restart refused' }],
  ])('shows a failure of %s under "Update failed", also when silent', async (_, fail) => {
    const { calls } = shell(offered(null), { fail });
    await checkForUpdates({ silentIfLatest: true });
    expect(calls.at(-1)).toEqual({
      cmd: 'dialog|message',
      args: { message: Object.values(fail)[0], title: 'Update failed', kind: 'error' },
    });
  });

  it.each([
    ['an error object', new Error('storage full'), 'storage full'],
    ['a text', 'disk gone', 'disk gone'],
    ['any other value', 42, 'Update failed'],
  ])(
    'shows %s thrown by beforeInstall as its text, and downloads nothing',
    async (_, thrown, text) => {
      const { calls } = shell(offered(null));
      await checkForUpdates({
        beforeInstall: () => {
          // Whatever a caller's function throws, not only errors.
          // eslint-disable-next-line @typescript-eslint/only-throw-error
          throw thrown;
        },
      });
      expect(commands(calls)).not.toContain('updater|download_and_install');
      expect(calls.at(-1)!.args).toEqual({ message: text, title: 'Update failed', kind: 'error' });
    },
  );
});
