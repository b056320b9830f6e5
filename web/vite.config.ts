import { defineConfig } from 'vitest/config';

// The shell embeds exactly what lands in dist/ and serves it from its own URL
// scheme, so the output must be plain files with stable, root-relative names.
export default defineConfig({
  base: '/',
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    sourcemap: false,
    // Every asset stays a file of its own: the shell's asset table lists them.
    assetsInlineLimit: 0,
    // WebKitGTK 4.1 supports modulepreload natively; the polyfill is dead weight.
    modulePreload: { polyfill: false },
    target: 'es2022',
  },
  test: {
    environment: 'node',
    include: ['src/**/*.test.ts'],
    // Deadlines that only bound a failing test, kept by a loaded two-core machine.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
