import { defineConfig } from 'vitest/config';

// Drives the built page (dist/) in Chromium; one browser for all files.
export default defineConfig({
  test: {
    root: import.meta.dirname,
    include: ['**/*.browser.test.ts'],
    environment: 'node',
    fileParallelism: false,
    // Deadlines that only bound a failing test, kept by a loaded two-core machine.
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
