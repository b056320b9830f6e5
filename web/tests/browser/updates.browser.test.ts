// The update checks of the page shell: the silent one at start-up and the
// settings dialog's button, against the fake host's update service.

import type { Page } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { harness, page, poll, sessionKey } from './appPages';
import { calls, loadFresh, openPage, type FakeAnswer } from './harness';

const settingsKey = 'quorvell.appSettings.v1';
const upToDate = {
  message: 'You are running the latest version of Quorvell.',
  title: 'No update',
  kind: 'info',
};
const messages = (p: Page) => p.evaluate(() => window.__fakeHost.messages);
const checks = async (p: Page) =>
  (await calls(p)).filter((call) => call.cmd === 'updater|check').length;

async function checkFromSettings(p: Page) {
  await p.getByRole('button', { name: 'Settings' }).click();
  await p.getByRole('button', { name: 'Check for updates…' }).click();
}

describe('the update checks', () => {
  it('start silently when up to date; the settings button checks again and says so', async () => {
    await poll(() => checks(page)).toBe(1);
    await checkFromSettings(page);
    await poll(() => messages(page)).toEqual([upToDate]);
    expect(await checks(page)).toBe(2);
  });

  it('skip the start-up check when the settings say so', async () => {
    await loadFresh(harness, page, {
      stored: { [settingsKey]: JSON.stringify({ checkUpdatesOnStartup: false }) },
    });
    await checkFromSettings(page);
    await poll(() => messages(page)).toEqual([upToDate]);
    expect(await checks(page)).toBe(1);
  });

  describe('at start-up with a host that answers', () => {
    let owned: Page | undefined;
    afterEach(async () => {
      await owned?.close();
      owned = undefined;
    });
    const start = async (answers: Record<string, FakeAnswer>) => {
      owned = await openPage(harness, { answers });
      return owned;
    };

    it('store the session, then download the offered update, then relaunch on yes', async () => {
      const offered = {
        rid: 3,
        currentVersion: '0.2.3',
        version: '0.2.4',
        date: null,
        body: 'Faster parsing',
        rawJson: {},
      };
      const p = await start({ 'updater|check': { value: offered } });
      // Every session write, in the order of the host's calls. The page had
      // already checked as it loaded: it loads again with the spy in place.
      await p.addInitScript((key) => {
        const setItem = Storage.prototype.setItem.bind(localStorage);
        Storage.prototype.setItem = (name, value) => {
          if (name === key) window.__fakeHost.calls.push({ cmd: 'session written' } as never);
          setItem(name, value);
        };
      }, sessionKey);
      await p.reload();
      await poll(async () => (await calls(p)).some((call) => call.cmd === 'process|restart')).toBe(
        true,
      );
      const steps = (await calls(p))
        .map((call) => call.cmd)
        // The menu bar is built alongside.
        .filter((cmd) => cmd !== 'evaluate_notebook' && !cmd.startsWith('menu|'));
      expect(steps.filter((cmd) => cmd === 'updater|check')).toHaveLength(1);
      expect(steps.slice(steps.indexOf('updater|check') + 1)).toEqual([
        'dialog|ask',
        'session written',
        'updater|download_and_install',
        'process|restart',
      ]);
      const asked = await p.evaluate(() => window.__fakeHost.asks);
      expect(asked).toEqual([
        {
          message: 'Version 0.2.4 is available.\n\nFaster parsing\n\nDownload and install now?',
          title: 'Update available',
          kind: 'info',
        },
      ]);
    });

    it('show a failing check under "Update failed"', async () => {
      const failure = 'Request to URL failed: Could not connect to server';
      const p = await start({ 'updater|check': { error: failure } });
      await poll(() => messages(p)).toEqual([
        { message: failure, title: 'Update failed', kind: 'error' },
      ]);
    });
  });
});
