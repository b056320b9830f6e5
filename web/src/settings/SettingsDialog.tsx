// The settings dialog: edits a copy of the settings in force and hands the
// edited values to `onSave`. Every opening starts again from the settings in
// force, so edits that were not saved are gone.

import { useEffect, useState, type FormEvent } from 'react';
import type { NotebookResultFormat } from '../host/evaluateNotebook';
import {
  type AppSettings,
  clampFractionDigits,
  type ColorScheme,
  colorSchemeOptions,
  decimalSeparatorOptions,
  fractionDigitsMax,
  fractionDigitsMin,
  type Option,
  roundingModeOptions,
  thousandSeparatorOptions,
} from './settings';
import { useModalDialog } from '../dialogs/useModalDialog';

export interface SettingsDialogProps {
  open: boolean;
  appliedFormat: NotebookResultFormat;
  appliedSmartCopyAsDefault: boolean;
  appliedColorScheme: ColorScheme;
  appliedCheckUpdatesOnStartup: boolean;
  /** The dialog element closed, whatever closed it. */
  onClose: () => void;
  onSave: (settings: AppSettings) => void;
  /** Given only on the desktop host; adds the update items. */
  onCheckForUpdates?: () => void;
}

interface SelectFieldProps<Value extends string> {
  label: string;
  value: Value;
  options: readonly Option<Value>[];
  onChange: (value: Value) => void;
}

function SelectField<Value extends string>({
  label,
  value,
  options,
  onChange,
}: SelectFieldProps<Value>) {
  return (
    <label className="settingsDialogField">
      <span className="settingsDialogLabel">{label}</span>
      <select
        className="settingsDialogSelect"
        value={value}
        // Only the table's values are offered, so the chosen one is one of them.
        onChange={(event) => onChange(event.target.value as Value)}
      >
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
    </label>
  );
}

export function SettingsDialog(props: SettingsDialogProps) {
  const {
    open,
    appliedFormat,
    appliedSmartCopyAsDefault,
    appliedColorScheme,
    appliedCheckUpdatesOnStartup,
    onCheckForUpdates,
  } = props;
  const dialogRef = useModalDialog(open);
  const [format, setFormat] = useState(appliedFormat);
  // The field's own text, so that it can be empty while the edited value is 0.
  const [digitsText, setDigitsText] = useState(String(appliedFormat.maximumFractionDigits));
  const [smartCopy, setSmartCopy] = useState(appliedSmartCopyAsDefault);
  const [colorScheme, setColorScheme] = useState(appliedColorScheme);
  const [checkUpdates, setCheckUpdates] = useState(appliedCheckUpdatesOnStartup);

  useEffect(() => {
    if (!open) return;
    setFormat(appliedFormat);
    setDigitsText(String(appliedFormat.maximumFractionDigits));
    setSmartCopy(appliedSmartCopyAsDefault);
    setColorScheme(appliedColorScheme);
    setCheckUpdates(appliedCheckUpdatesOnStartup);
  }, [
    open,
    appliedFormat,
    appliedSmartCopyAsDefault,
    appliedColorScheme,
    appliedCheckUpdatesOnStartup,
  ]);

  const edit = (change: Partial<NotebookResultFormat>) =>
    setFormat((edited) => ({ ...edited, ...change }));

  // Not clamped while editing; a text that is no number leaves the value as it
  // was. The browser gives such a text as an empty value, so the field is
  // empty only when its input is not bad. Every input event counts, not only
  // changes of the value: erasing a bad text leaves the same empty value.
  function onDigitsInput(field: HTMLInputElement) {
    setDigitsText(field.value);
    if (field.validity.badInput) return;
    const digits = field.value === '' ? 0 : Number(field.value);
    if (Number.isFinite(digits)) edit({ maximumFractionDigits: digits });
  }

  // Saving first: a storage failure leaves the dialog open with the edits.
  function onSubmit(event: FormEvent) {
    event.preventDefault();
    props.onSave({
      resultFormat: {
        ...format,
        maximumFractionDigits: clampFractionDigits(format.maximumFractionDigits),
      },
      smartCopyAsDefault: smartCopy,
      colorScheme,
      checkUpdatesOnStartup: checkUpdates,
    });
    dialogRef.current?.close();
  }

  return (
    <dialog
      ref={dialogRef}
      className="settingsDialog"
      aria-labelledby="settingsDialogTitle"
      onClose={props.onClose}
    >
      {/* noValidate: Save clamps the decimal places, which the field's bounds would refuse. */}
      <form className="settingsDialogForm" noValidate onSubmit={onSubmit}>
        <h2 id="settingsDialogTitle" className="settingsDialogTitle">
          Settings
        </h2>
        <SelectField
          label="Appearance"
          value={colorScheme}
          options={colorSchemeOptions}
          onChange={setColorScheme}
        />
        <label className="settingsDialogField">
          <span className="settingsDialogLabel">Decimal places</span>
          <input
            className="settingsDialogInput"
            type="number"
            min={fractionDigitsMin}
            max={fractionDigitsMax}
            step={1}
            value={digitsText}
            onInput={(event) => onDigitsInput(event.currentTarget)}
          />
        </label>
        <SelectField
          label="Rounding"
          value={format.roundingMode}
          options={roundingModeOptions}
          onChange={(roundingMode) => edit({ roundingMode })}
        />
        <SelectField
          label="Thousands separator"
          value={format.thousandSeparator}
          options={thousandSeparatorOptions}
          onChange={(thousandSeparator) => edit({ thousandSeparator })}
        />
        <SelectField
          label="Decimal separator"
          value={format.decimalSeparator}
          options={decimalSeparatorOptions}
          onChange={(decimalSeparator) => edit({ decimalSeparator })}
        />
        <div className="settingsDialogField settingsDialogField--checkbox">
          <label className="settingsDialogCheckboxRow">
            <input
              type="checkbox"
              checked={smartCopy}
              onChange={(event) => setSmartCopy(event.target.checked)}
            />
            Smart copy
          </label>
          <p className="settingsDialogCheckboxHint">
            When on, copying full line(s) with a single cursor appends the result (
            <code className="settingsDialogCode"># →42</code>). Multiple cursors use plain copy.
            Context menu still offers the opposite mode.
          </p>
        </div>
        {onCheckForUpdates && (
          <div className="settingsDialogField settingsDialogField--checkbox">
            <label className="settingsDialogCheckboxRow">
              <input
                type="checkbox"
                checked={checkUpdates}
                onChange={(event) => setCheckUpdates(event.target.checked)}
              />
              Check for updates when the app starts
            </label>
            <p className="settingsDialogCheckboxHint">
              Only applies to the installed app, not development builds.
            </p>
            <div className="settingsDialogUpdateRow">
              <button
                type="button"
                className="settingsDialogBtn settingsDialogBtn--secondary"
                onClick={onCheckForUpdates}
              >
                Check for updates…
              </button>
            </div>
          </div>
        )}
        <div className="settingsDialogActions">
          <button
            type="button"
            className="settingsDialogBtn settingsDialogBtn--secondary"
            onClick={() => dialogRef.current?.close()}
          >
            Cancel
          </button>
          <button type="submit" className="settingsDialogBtn settingsDialogBtn--primary">
            Save
          </button>
        </div>
      </form>
    </dialog>
  );
}
