import { afterEach, expect, it, vi } from 'vitest';
import { installFakeShell, ShellFailure } from '../testSupport/fakeShell';
import { showErrorDialog } from './errorDialog';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

it.each([
  ['a shell failure text', 'forbidden path: /etc/a.quor', 'forbidden path: /etc/a.quor'],
  ['an error object', new Error('disk full'), 'disk full'],
  ['any other value', 42, '42'],
])('shows %s in the error box under its title', async (_, error, message) => {
  const shell = installFakeShell();
  await showErrorDialog(error, 'Save failed');
  expect(shell.calls).toEqual([
    { cmd: 'dialog|message', args: { message, title: 'Save failed', kind: 'error' } },
  ]);
});

it('writes to the console outside the desktop shell', async () => {
  vi.stubGlobal('window', {});
  const console = vi.spyOn(globalThis.console, 'error').mockImplementation(() => undefined);
  await showErrorDialog('forbidden path: /x', 'Open failed');
  expect(console).toHaveBeenCalledExactlyOnceWith('Open failed', 'forbidden path: /x');
});

it('reports a box that cannot be shown to the console instead of failing', async () => {
  installFakeShell(() => {
    return new ShellFailure('no display');
  });
  const console = vi.spyOn(globalThis.console, 'error').mockImplementation(() => undefined);
  await expect(showErrorDialog('disk full', 'Save failed')).resolves.toBeUndefined();
  expect(console).toHaveBeenCalledExactlyOnceWith('Save failed', 'disk full', 'no display');
});
