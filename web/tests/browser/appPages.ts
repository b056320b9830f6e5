// The pages the app's own tests drive, set up by importing this module: a
// page with the fake desktop host, loaded afresh before every test, and a
// page without a host, loaded afresh only by the tests that ask for it.

import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach } from 'vitest';
import { loadFresh, openPage, startHarness, type PageHarness } from './harness';

export { poll } from './harness';

export let harness: PageHarness;
export let page: Page;
let plainPage: Page;

beforeAll(async () => {
  harness = await startHarness();
  page = await openPage(harness);
  plainPage = await openPage(harness, { desktopHost: false });
});
beforeEach(async () => {
  await loadFresh(harness, page);
});
afterAll(async () => {
  await harness?.close();
});

/** The page without a host, loaded afresh. */
export async function freshPlain(): Promise<Page> {
  await loadFresh(harness, plainPage);
  return plainPage;
}

export const sessionKey = 'quorvell.appSession.v1';

/** The tab titles, left to right. */
export const titles = (p: Page) => p.locator('.tabBarTab .tabBarTabTitle').allTextContents();
