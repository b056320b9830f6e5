// The about box: the product's name, icon, version and web site.

import { useEffect, useState } from 'react';
import { loadApp } from '../host/services';
import { useModalDialog } from './useModalDialog';

/** The product's web site; the shell's opener shows it in the system's browser. */
export const productWebsite = 'https://quorvell.app';

export interface AboutDialogProps {
  open: boolean;
  /** The dialog element closed, whatever closed it. */
  onClose: () => void;
}

export function AboutDialog({ open, onClose }: AboutDialogProps) {
  const dialogRef = useModalDialog(open);
  // Kept between openings: a second opening shows the last answer at once.
  const [version, setVersion] = useState('…');

  // Asked again at every opening; an answer after the box closed is dropped.
  useEffect(() => {
    if (!open) return;
    let current = true;
    loadApp()
      // A box closed while the module loaded asks nothing.
      .then((app) => (current ? app.getVersion() : null))
      .then(
        (answer) => current && setVersion(typeof answer === 'string' ? answer : '—'),
        () => current && setVersion('—'),
      );
    return () => {
      current = false;
    };
  }, [open]);

  return (
    <dialog
      ref={dialogRef}
      className="aboutDialog"
      aria-labelledby="aboutDialogTitle"
      onClose={onClose}
    >
      <div className="aboutDialogBody">
        <h2 id="aboutDialogTitle" className="aboutDialogTitle">
          Quorvell
        </h2>
        <img src="/icon.ico" alt="Quorvell" className="aboutDialogIcon" />
        <p className="aboutDialogVersion">Version {version}</p>
        <p className="aboutDialogLead">
          <a className="aboutDialogLink" href={productWebsite} target="_blank" rel="noreferrer">
            {productWebsite}
          </a>
        </p>
        <div className="aboutDialogActions">
          <button
            type="button"
            className="aboutDialogBtn aboutDialogBtn--primary"
            onClick={() => dialogRef.current?.close()}
          >
            Close
          </button>
        </div>
      </div>
    </dialog>
  );
}
