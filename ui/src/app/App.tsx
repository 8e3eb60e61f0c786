import { useEffect, useState } from 'react';
import { backend, listen } from '../bridge';

// The main window's shell until its views land: it takes the start folder once and follows the
// folders that later launches hand over.
export function App() {
  const [folder, setFolder] = useState<string | null>(null);
  useEffect(() => {
    backend
      .takeInitialCwd()
      .then((cwd) => {
        if (typeof cwd === 'string' && cwd) setFolder(cwd);
      })
      .catch(() => {});
    return listen('open-cwd', (cwd) => {
      if (typeof cwd === 'string' && cwd) setFolder(cwd);
    });
  }, []);
  return (
    <main className="app" data-testid="app-root">
      Quorvane
      <div data-testid="open-folder">{folder ?? ''}</div>
    </main>
  );
}
