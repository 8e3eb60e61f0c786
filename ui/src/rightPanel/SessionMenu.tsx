// The menu of one past session: resume, its log, copies and, on this computer, its files.
import { useTranslate } from '../store';
import { useTerminalServices, type ShellFlavour } from '../terminal';
import type { PanelHost } from './hosts';
import { copyText, openWithDefault } from './panelActions';
import { PanelMenu, type MenuItem } from './PanelMenu';
import { agentResumeCommandLine } from './resume';
import type { AgentSession } from './sessionRecord';

export interface SessionMenuState {
  x: number;
  y: number;
  session: AgentSession;
}

export function SessionMenu({
  menu,
  host,
  shell,
  onClose,
  onResume,
  onViewLog,
}: {
  menu: SessionMenuState;
  host: PanelHost;
  shell: ShellFlavour;
  onClose: () => void;
  onResume: (s: AgentSession) => void;
  onViewLog: (s: AgentSession) => void;
}) {
  const t = useTranslate();
  const terminal = useTerminalServices();
  const s = menu.session;
  const items: (MenuItem | null)[] = [
    { label: `▶ ${t('sessions.menuResume')}`, act: () => onResume(s) },
    { label: t('sessions.menuViewLog'), act: () => onViewLog(s) },
    { label: t('sessions.menuCopyCmd'), act: () => void copyText(terminal.host, agentResumeCommandLine(s, shell)) },
    null,
    { label: t('sessions.menuCopyId'), act: () => void copyText(terminal.host, s.sessionId) },
    { label: t('sessions.menuCopyPath'), act: () => void copyText(terminal.host, s.path) },
  ];
  if (host.server === null) {
    items.push(null, { label: t('sessions.menuOpenLog'), act: () => void openWithDefault(s.path) });
    const cwd = s.cwd;
    if (cwd !== null) items.push({ label: t('sessions.menuOpenCwd'), act: () => void openWithDefault(cwd) });
  }
  return <PanelMenu at={menu} items={items} onClose={onClose} />;
}
