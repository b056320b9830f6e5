import { defineConfig } from 'vitest/config';

// Drives the built page (dist/) in Chromium; one browser for all files.
export default defineConfig({
  test: {
    root: import.meta.dirname,
    include: ['**/*.browser.test.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 15_000,
    hookTimeout: 30_000,
  },
});
