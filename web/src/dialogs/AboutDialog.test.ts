// @vitest-environment happy-dom
import { act, createElement } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { eventDeadline } from '../testSupport/deadlines';
import { installFakeShell } from '../testSupport/fakeShell';
import { AboutDialog } from './AboutDialog';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let container: HTMLElement;
const onClose = vi.fn();

beforeEach(() => {
  container = document.createElement('div');
  document.body.append(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  onClose.mockReset();
});

/** Version answers the test settles itself, one per query, in order. */
function heldVersions() {
  const pending: { resolve(value: unknown): void; reject(error: unknown): void }[] = [];
  const shell = installFakeShell((cmd) =>
    cmd === 'app|version'
      ? new Promise((resolve, reject) => pending.push({ resolve, reject }))
      : undefined,
  );
  return { shell, pending };
}

const render = (open: boolean) =>
  act(() => root.render(createElement(AboutDialog, { open, onClose })));
const versionText = () => container.querySelector('.aboutDialogVersion')!.textContent;
const dialog = () => container.querySelector('dialog')!;
/** Settles a version query and lets the box take the answer. */
const answer = (settle: () => void) =>
  act(async () => {
    settle();
    await Promise.resolve();
  });
/** Waits until `count` version queries have reached the shell. */
const asked = (pending: unknown[], count: number) =>
  act(() => vi.waitFor(() => expect(pending).toHaveLength(count), eventDeadline));

it.each([
  ['the version', (p: { resolve(v: unknown): void }) => p.resolve('0.2.3'), 'Version 0.2.3'],
  [
    'a dash for a failed query',
    (p: { reject(e: unknown): void }) => p.reject('Command app|version not found'),
    'Version —',
  ],
])('shows "…" while loading, then %s', async (_, reply, shown) => {
  const { pending } = heldVersions();
  render(true);
  await asked(pending, 1);
  expect(versionText()).toBe('Version …');
  await answer(() => reply(pending[0]!));
  expect(versionText()).toBe(shown);
  expect(dialog().open).toBe(true);
});

it('shows the last version at once when opened again, and asks again', async () => {
  const { pending } = heldVersions();
  render(true);
  await asked(pending, 1);
  await answer(() => pending[0]!.resolve('0.2.3'));
  render(false);
  render(true);
  expect(versionText()).toBe('Version 0.2.3');
  await asked(pending, 2);
  await answer(() => pending[1]!.reject('gone'));
  expect(versionText()).toBe('Version —');
});

it('drops an answer that arrives after the box closed', async () => {
  const { pending } = heldVersions();
  render(true);
  await asked(pending, 1);
  render(false);
  await answer(() => pending[0]!.resolve('0.2.3'));
  expect(versionText()).toBe('Version …');
});

it('has its markup, and Close closes it and tells the owner', async () => {
  const { pending } = heldVersions();
  render(true);
  await asked(pending, 1);
  const box = dialog();
  expect(box.className).toBe('aboutDialog');
  expect(box.getAttribute('aria-labelledby')).toBe('aboutDialogTitle');
  const body = box.querySelector(':scope > .aboutDialogBody')!;
  expect([...body.children].map((child) => `${child.tagName}.${child.className}`)).toEqual([
    'H2.aboutDialogTitle',
    'IMG.aboutDialogIcon',
    'P.aboutDialogVersion',
    'P.aboutDialogLead',
    'DIV.aboutDialogActions',
  ]);
  const title = body.querySelector('h2')!;
  expect([title.id, title.textContent]).toEqual(['aboutDialogTitle', 'Quorvell']);
  const icon = body.querySelector('img')!;
  expect([icon.getAttribute('src'), icon.alt]).toEqual(['/icon.ico', 'Quorvell']);
  const link = body.querySelector('.aboutDialogLead > a.aboutDialogLink')!;
  expect([link.getAttribute('href'), link.textContent]).toEqual([
    'https://quorvell.app',
    'https://quorvell.app',
  ]);
  expect([link.getAttribute('target'), link.getAttribute('rel')]).toEqual(['_blank', 'noreferrer']);
  const close = body.querySelector('.aboutDialogActions > button')!;
  expect([close.getAttribute('type'), close.className, close.textContent]).toEqual([
    'button',
    'aboutDialogBtn aboutDialogBtn--primary',
    'Close',
  ]);
  act(() => (close as HTMLButtonElement).click());
  expect(box.open).toBe(false);
  expect(onClose).toHaveBeenCalledOnce();
});
