import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles';
import { App, configureApp, connectAppKeys } from './app';
import { call, forgetPromptSubmit, startPage } from './bridge';
import { connectStore } from './store';
import { configureTerminal, connectTerminalToBridge } from './terminal';
import { bridgeReplyLine, parseBridgeKeyRequest, parseBridgeRequest } from './coord';
import { AgentOverlay, setPaneReconnect, startAgents } from './agents';
import { flushAllScrollback, installPaneSessions, reconnectPane } from './sessions';
import { SftpWindow } from './sftp';
import { windowOp } from './window';
import { reportCaretSight, startBlinkRest } from './shared';
import { loadLocale, loadMessages } from './i18n';

connectStore(call, forgetPromptSubmit);
connectTerminalToBridge({ bridge: { parseBridgeKeyRequest, parseBridgeRequest, bridgeReplyLine } });
connectAppKeys();
installPaneSessions();
configureTerminal({ blink: startBlinkRest(window) });
reportCaretSight(window, (hidden) => void windowOp('set_caret_hidden', { value: hidden }));
configureApp({ flushAllScrollback });
setPaneReconnect((_tabId, paneId) => reconnectPane(paneId));

const target = startPage();
const agents = target.kind === 'main' ? startAgents() : null;
const root = document.getElementById('root');

function mount(container: HTMLElement): void {
  // A lone SFTP window runs nothing of the main application.
  createRoot(container).render(
    <StrictMode>
      {agents ? (
        <>
          <App />
          <AgentOverlay actions={agents.actions} />
        </>
      ) : (
        target.kind === 'sftp' && <SftpWindow serverId={target.serverId} />
      )}
    </StrictMode>,
  );
}

// The first screen is drawn in its own language: a table other than the built-in one comes first.
if (root) void loadMessages(loadLocale()).then(() => mount(root), () => mount(root));
