import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles';
import { App, appKeyAction, configureApp } from './app';
import { call, forgetPromptSubmit, startPage } from './bridge';
import { connectStore } from './store';
import { DETACHED_TERMINAL_SERVICES, terminalBridgeServices, TerminalServicesProvider, type TerminalServices } from './terminal';
import { bridgeReplyLine, parseBridgeKeyRequest, parseBridgeRequest } from './coord';
import { AgentOverlay, setPaneReconnect, startAgents } from './agents';
import { flushAllScrollback, paneSessionServices, reconnectPane } from './sessions';
import { SftpWindow } from './sftp';
import { windowOp } from './window';
import { reportCaretSight, startBlinkRest } from './shared';
import { loadLocale, loadMessages } from './i18n';

connectStore(call, forgetPromptSubmit);
const blink = startBlinkRest(window);
reportCaretSight(window, (hidden) => void windowOp('set_caret_hidden', { value: hidden }));
configureApp({ flushAllScrollback });
setPaneReconnect((_tabId, paneId) => reconnectPane(paneId));

const target = startPage();
const agents = target.kind === 'main' ? startAgents() : null;
const agentFeed = agents?.tracking.feed ?? DETACHED_TERMINAL_SERVICES.agents;
const terminalServices: TerminalServices = {
  ...terminalBridgeServices(),
  ...paneSessionServices(agentFeed, agents?.playNotifySound ?? DETACHED_TERMINAL_SERVICES.host.playNotifySound),
  agents: agentFeed,
  bridge: { parseBridgeKeyRequest, parseBridgeRequest, bridgeReplyLine },
  appKeyAction,
  blink,
};
const root = document.getElementById('root');

function mount(container: HTMLElement): void {
  // A lone SFTP window runs nothing of the main application.
  createRoot(container).render(
    <StrictMode>
      {agents ? (
        <TerminalServicesProvider value={terminalServices}>
          <App />
          <AgentOverlay actions={agents.actions} />
        </TerminalServicesProvider>
      ) : (
        target.kind === 'sftp' && <SftpWindow serverId={target.serverId} />
      )}
    </StrictMode>,
  );
}

// The first screen is drawn in its own language: a table other than the built-in one comes first.
if (root) void loadMessages(loadLocale()).then(() => mount(root), () => mount(root));
