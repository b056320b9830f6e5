// The list of keyboard shortcuts, as a modal dialog.

import { useState } from 'react';
import { shortcutHelpSections } from './shortcutHelpSections';
import { useModalDialog } from './useModalDialog';

export interface HelpDialogProps {
  open: boolean;
  /** The dialog element closed, whatever closed it. */
  onClose: () => void;
}

/** Whether the keys are shown as on a Mac; decided once per dialog. */
export function useIsMacPlatform(): boolean {
  const [isMac] = useState(
    () => typeof navigator !== 'undefined' && /Mac|iPhone|iPod|iPad/i.test(navigator.platform),
  );
  return isMac;
}

export function HelpDialog({ open, onClose }: HelpDialogProps) {
  const dialogRef = useModalDialog(open);
  const isMac = useIsMacPlatform();
  return (
    <dialog
      ref={dialogRef}
      className="helpDialog"
      aria-labelledby="helpDialogTitle"
      onClose={onClose}
    >
      <div className="helpDialogBody">
        <h2 id="helpDialogTitle" className="helpDialogTitle">
          Keyboard shortcuts
        </h2>
        <div className="helpDialogScroll">
          {shortcutHelpSections.map((section) => (
            <section key={section.title} className="helpDialogSection">
              <h3 className="helpDialogSectionTitle">{section.title}</h3>
              <table className="helpDialogTable">
                <thead>
                  <tr>
                    <th scope="col">Shortcut</th>
                    <th scope="col">Action</th>
                  </tr>
                </thead>
                <tbody>
                  {section.rows.map((row) => (
                    <tr key={`${section.title}-${row.description}`}>
                      <td>
                        <kbd className="helpDialogKbd">{isMac ? row.mac : row.win}</kbd>
                      </td>
                      <td>{row.description}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </section>
          ))}
        </div>
        <div className="helpDialogActions">
          <button
            type="button"
            className="helpDialogBtn helpDialogBtn--primary"
            onClick={() => dialogRef.current?.close()}
          >
            Close
          </button>
        </div>
      </div>
    </dialog>
  );
}
