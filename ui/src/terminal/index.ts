export { TerminalPane } from './TerminalPane';
export { configureTerminal } from './configure';
export type { AgentFeed, BridgeCodec, BridgeRequest, HostServices, SessionBinding, SessionBus, TerminalDeps } from './deps';
export { getPaneLastOutput, getPaneTranscript, openPaneSearch } from './registries';
export { handleFileDrop, insertPath, pasteIntoPane, type PasteContext, type PasteTarget } from './pasteActions';
export { encodePaste, quotePathForShell } from './paste';
export { parseAgentStateOsc, type AgentStateMessage } from './osc';
export { CopyModeController } from './copyMode';
export { ligatureRanges, OPERATOR_LIGATURES } from './ligatures';
