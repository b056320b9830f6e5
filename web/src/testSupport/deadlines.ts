/**
 * How long a test waits for something to happen by itself (a lazily loaded
 * module, a promise chain): long enough for a loaded two-core machine, as it
 * only bounds a test that fails.
 */
export const eventDeadline = { timeout: 20_000, interval: 10 } as const;
