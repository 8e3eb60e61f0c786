export { RightPanel, type PanelView } from './RightPanel';
export { agentLabel, agentResumeCommand, agentResumeCommandLine, AGENT_LABELS } from './resume';
export { baseName, folderKey } from './names';
