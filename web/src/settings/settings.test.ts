import { describe, expect, it } from 'vitest';
import type { NotebookResultFormat } from '../host/evaluateNotebook';
import type { KeyValueStorage } from '../storage/storedValues';
import {
  clampFractionDigits,
  defaultAppSettings,
  defaultResultFormat,
  loadAppSettings,
  parseResultFormat,
  saveAppSettings,
  settingsStorageKey,
} from './settings';

function storageWith(value: string | null) {
  const stored = new Map<string, string>();
  if (value !== null) stored.set(settingsStorageKey, value);
  const storage: KeyValueStorage = {
    getItem: (key) => stored.get(key) ?? null,
    setItem: (key, text) => void stored.set(key, text),
  };
  return { stored, storage };
}

const format: NotebookResultFormat = {
  maximumFractionDigits: 4,
  roundingMode: 'halfUp',
  thousandSeparator: 'comma',
  decimalSeparator: 'comma',
};

describe('clampFractionDigits', () => {
  it.each([
    [3, 3],
    [2.9, 2],
    [40, 28],
    [-2, 0],
    [-0.5, 0],
    [28, 28],
    [Number.NaN, 2],
    [Number.POSITIVE_INFINITY, 2],
    ['5', 2],
    [null, 2],
  ])('%j gives %j', (value, digits) => {
    expect(clampFractionDigits(value)).toBe(digits);
  });
});

describe('parseResultFormat', () => {
  it.each([
    ['digits as a text', { ...format, maximumFractionDigits: '3' }, 3],
    ['an empty text', { ...format, maximumFractionDigits: '' }, 0],
    ['a blank text', { ...format, maximumFractionDigits: '  ' }, 0],
    ['an exponent', { ...format, maximumFractionDigits: '1e1' }, 10],
    ['too many', { ...format, maximumFractionDigits: 40 }, 28],
    ['negative', { ...format, maximumFractionDigits: -2 }, 0],
    ['a fraction', { ...format, maximumFractionDigits: 2.9 }, 2],
  ])('reads %s', (_, stored, digits) => {
    expect(parseResultFormat(stored)).toEqual({ ...format, maximumFractionDigits: digits });
  });

  it.each([
    ['digits that are no number', { ...format, maximumFractionDigits: 'abc' }],
    ['infinite digits', { ...format, maximumFractionDigits: '1e999' }],
    ['digits of another type', { ...format, maximumFractionDigits: true }],
    ['no thousands separator', { ...format, thousandSeparator: undefined }],
    ['a rounding mode in the wrong case', { ...format, roundingMode: 'HalfUp' }],
    ['an unknown decimal separator', { ...format, decimalSeparator: 'dot' }],
    ['an array', [format]],
    ['null', null],
  ])('refuses %s', (_, stored) => {
    expect(parseResultFormat(stored)).toBeNull();
  });

  it('drops other keys and writes the four in order', () => {
    const parsed = parseResultFormat({
      decimalSeparator: 'comma',
      extra: 1,
      thousandSeparator: 'comma',
      roundingMode: 'halfUp',
      maximumFractionDigits: 4,
    });
    expect(JSON.stringify(parsed)).toBe(JSON.stringify(format));
  });
});

describe('loadAppSettings', () => {
  it.each([
    ['nothing stored', null],
    ['an empty text', ''],
    ['a text that is not JSON', '{resultFormat'],
    ['null', 'null'],
    ['an array', '[]'],
  ])('gives every default for %s and writes nothing back', (_, stored) => {
    const { stored: entries, storage } = storageWith(stored);
    expect(loadAppSettings(storage)).toEqual(defaultAppSettings());
    expect(entries.get(settingsStorageKey) ?? null).toBe(stored);
  });

  it.each([
    [{ smartCopyAsDefault: true }, { smartCopyAsDefault: true }],
    [{ smartCopyAsDefault: 'true' }, { smartCopyAsDefault: false }],
    [{ smartCopyAsDefault: 1 }, { smartCopyAsDefault: false }],
    [{ checkUpdatesOnStartup: false }, { checkUpdatesOnStartup: false }],
    [{ checkUpdatesOnStartup: 0 }, { checkUpdatesOnStartup: true }],
    [{ checkUpdatesOnStartup: 'false' }, { checkUpdatesOnStartup: true }],
    [{ checkUpdatesOnStartup: null }, { checkUpdatesOnStartup: true }],
    [{ colorScheme: 'dark' }, { colorScheme: 'dark' }],
    [{ colorScheme: 'Dark' }, { colorScheme: 'auto' }],
    [{ resultFormat: format }, { resultFormat: format }],
    [
      { resultFormat: { ...format, roundingMode: 'sideways' } },
      { resultFormat: defaultResultFormat() },
    ],
  ])('reads %j field by field', (stored, expected) => {
    const { storage } = storageWith(JSON.stringify(stored));
    expect(loadAppSettings(storage)).toEqual({ ...defaultAppSettings(), ...expected });
  });

  it('gives the defaults when the storage cannot be read', () => {
    const storage: KeyValueStorage = {
      getItem: () => {
        throw new Error('SecurityError');
      },
      setItem: () => undefined,
    };
    expect(loadAppSettings(storage)).toEqual(defaultAppSettings());
  });
});

describe('saveAppSettings', () => {
  it('writes the defaults in the stored form', () => {
    const { stored, storage } = storageWith(null);
    saveAppSettings(defaultAppSettings(), storage);
    expect(stored.get(settingsStorageKey)).toBe(
      '{"resultFormat":{"maximumFractionDigits":2,"roundingMode":"halfEven","thousandSeparator":"none",' +
        '"decimalSeparator":"period"},"smartCopyAsDefault":false,"colorScheme":"auto","checkUpdatesOnStartup":true}',
    );
  });

  it('clamps the digits and keeps both separators as commas', () => {
    const { stored, storage } = storageWith(null);
    const settings = {
      ...defaultAppSettings(),
      resultFormat: { ...format, maximumFractionDigits: 40 },
    };
    saveAppSettings(settings, storage);
    expect(loadAppSettings(storage).resultFormat).toEqual({ ...format, maximumFractionDigits: 28 });
    expect(JSON.parse(stored.get(settingsStorageKey)!)).toMatchObject({
      resultFormat: { thousandSeparator: 'comma', decimalSeparator: 'comma' },
    });
  });

  it('lets a failed write reach the caller', () => {
    const storage: KeyValueStorage = {
      getItem: () => null,
      setItem: () => {
        throw new Error('QuotaExceededError');
      },
    };
    expect(() => saveAppSettings(defaultAppSettings(), storage)).toThrow('QuotaExceededError');
  });
});
