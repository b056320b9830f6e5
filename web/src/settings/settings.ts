// The user's settings: the option tables, validation of what is stored, and
// the stored form. No state of its own; `AppShell` holds the settings in force.

import type { NotebookResultFormat } from '../host/evaluateNotebook';
import { isPlainObject, type KeyValueStorage } from '../storage/storedValues';

export type ColorScheme = 'light' | 'dark' | 'auto';

export interface AppSettings {
  resultFormat: NotebookResultFormat;
  /** Copying whole lines appends their results. */
  smartCopyAsDefault: boolean;
  colorScheme: ColorScheme;
  /** The desktop program looks for an update, silently, when the page starts. */
  checkUpdatesOnStartup: boolean;
}

export interface Option<Value extends string> {
  value: Value;
  label: string;
}

export const settingsStorageKey = 'quorvell.appSettings.v1';
export const fractionDigitsMin = 0;
export const fractionDigitsMax = 28;

export const colorSchemeOptions: readonly Option<ColorScheme>[] = [
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
  { value: 'auto', label: 'Automatic (system)' },
];

export const roundingModeOptions: readonly Option<NotebookResultFormat['roundingMode']>[] = [
  { value: 'halfEven', label: "Half even (banker's)" },
  { value: 'halfUp', label: 'Half up' },
  { value: 'halfDown', label: 'Half down' },
  { value: 'down', label: 'Toward zero' },
  { value: 'up', label: 'Away from zero' },
  { value: 'floor', label: 'Floor' },
  { value: 'ceiling', label: 'Ceiling' },
];

export const thousandSeparatorOptions: readonly Option<
  NotebookResultFormat['thousandSeparator']
>[] = [
  { value: 'none', label: 'None' },
  { value: 'comma', label: 'Comma (,)' },
  { value: 'space', label: 'Space' },
];

export const decimalSeparatorOptions: readonly Option<NotebookResultFormat['decimalSeparator']>[] =
  [
    { value: 'period', label: 'Period (.)' },
    { value: 'comma', label: 'Comma (,)' },
  ];

/** A value of the table, or null; exact and case-sensitive. */
function optionValue<Value extends string>(
  options: readonly Option<Value>[],
  value: unknown,
): Value | null {
  return options.find((option) => option.value === value)?.value ?? null;
}

/** An integer within 0..28 for any finite number; 2 for anything else. */
export function clampFractionDigits(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 2;
  return Math.min(fractionDigitsMax, Math.max(fractionDigitsMin, Math.floor(value)));
}

export function defaultResultFormat(): NotebookResultFormat {
  return {
    maximumFractionDigits: 2,
    roundingMode: 'halfEven',
    thousandSeparator: 'none',
    decimalSeparator: 'period',
  };
}

export function defaultAppSettings(): AppSettings {
  return {
    resultFormat: defaultResultFormat(),
    smartCopyAsDefault: false,
    colorScheme: 'auto',
    checkUpdatesOnStartup: true,
  };
}

/** A stored format with all four keys valid, or null. The digits may be a numeric text. */
export function parseResultFormat(value: unknown): NotebookResultFormat | null {
  if (!isPlainObject(value)) return null;
  const digits = value.maximumFractionDigits;
  if (typeof digits !== 'number' && typeof digits !== 'string') return null;
  const number = Number(digits);
  const roundingMode = optionValue(roundingModeOptions, value.roundingMode);
  const thousandSeparator = optionValue(thousandSeparatorOptions, value.thousandSeparator);
  const decimalSeparator = optionValue(decimalSeparatorOptions, value.decimalSeparator);
  if (!Number.isFinite(number) || !roundingMode || !thousandSeparator || !decimalSeparator) {
    return null;
  }
  return {
    maximumFractionDigits: clampFractionDigits(number),
    roundingMode,
    thousandSeparator,
    decimalSeparator,
  };
}

export function normalizeResultFormat(format: NotebookResultFormat): NotebookResultFormat {
  return { ...format, maximumFractionDigits: clampFractionDigits(format.maximumFractionDigits) };
}

/** The stored settings, field by field; defaults for whatever is missing or bad. Never throws. */
export function loadAppSettings(storage?: KeyValueStorage): AppSettings {
  try {
    const raw = (storage ?? localStorage).getItem(settingsStorageKey);
    if (!raw) return defaultAppSettings();
    const stored: unknown = JSON.parse(raw);
    if (!isPlainObject(stored)) return defaultAppSettings();
    const format = parseResultFormat(stored.resultFormat);
    return {
      resultFormat: format ? normalizeResultFormat(format) : defaultResultFormat(),
      smartCopyAsDefault: stored.smartCopyAsDefault === true,
      colorScheme: optionValue(colorSchemeOptions, stored.colorScheme) ?? 'auto',
      checkUpdatesOnStartup: stored.checkUpdatesOnStartup !== false,
    };
  } catch {
    return defaultAppSettings();
  }
}

/** Writes the settings. A storage failure is thrown to the caller, which then puts nothing in force. */
export function saveAppSettings(settings: AppSettings, storage?: KeyValueStorage): void {
  const stored: AppSettings = {
    resultFormat: normalizeResultFormat(settings.resultFormat),
    smartCopyAsDefault: settings.smartCopyAsDefault,
    colorScheme: optionValue(colorSchemeOptions, settings.colorScheme) ?? 'auto',
    checkUpdatesOnStartup: settings.checkUpdatesOnStartup === true,
  };
  (storage ?? localStorage).setItem(settingsStorageKey, JSON.stringify(stored));
}
