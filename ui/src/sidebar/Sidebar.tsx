import { useState } from 'react';
import { useStore } from '../store';
import { FullSidebar } from './FullSidebar';
import { Rail } from './Rail';
import './sidebar.css';

/** The left column: the full sidebar or the rail, or with auto-hide the rail with the full sidebar laid over on hover. */
export function Sidebar() {
  const mode = useStore((s) => s.sidebarMode);
  const autoHide = useStore((s) => s.autoHide);
  const [peek, setPeek] = useState(false);
  if (!autoHide) return mode === 'full' ? <FullSidebar /> : <Rail />;
  return (
    <div className="sidebar-host" onPointerLeave={() => setPeek(false)}>
      <Rail onPointerEnter={() => setPeek(true)} />
      {peek && (
        <div className="sidebar-peek">
          <FullSidebar overlay />
        </div>
      )}
    </div>
  );
}
