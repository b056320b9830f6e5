import { useEffect, useState } from 'react';
import { isDesktopHost } from './host/ipc';
import {
  loadApp,
  loadDialog,
  loadDpi,
  loadFs,
  loadImage,
  loadMenu,
  loadWindow,
} from './host/services';

// Stands in for the notebook editor until it lands. On the desktop host it
// loads every on-demand service module, which shows at a glance that the
// shell serves the split-off scripts, and asks the shell for its version.
export function PagePlaceholder() {
  const [hostLine, setHostLine] = useState(() => (isDesktopHost() ? '' : 'Running in a browser.'));

  useEffect(() => {
    if (!isDesktopHost()) return;
    let live = true;
    const show = (line: string) => {
      if (live) setHostLine(line);
    };
    Promise.all([
      loadApp(),
      loadDialog(),
      loadFs(),
      loadMenu(),
      loadWindow(),
      loadImage(),
      loadDpi(),
    ])
      .then(([app]) => app.getVersion())
      .then(
        (version) => show(`Version ${version}`),
        (error: unknown) => show(error instanceof Error ? error.message : String(error)),
      );
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className="pagePlaceholder">
      <h1 className="pagePlaceholderTitle">Quorvell</h1>
      <p className="pagePlaceholderNote">The notebook editor is coming.</p>
      {hostLine && <p className="pagePlaceholderNote">{hostLine}</p>}
    </main>
  );
}
