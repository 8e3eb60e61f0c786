export { StatusBar } from './StatusBar';
export { agentCounts, type AgentCounts } from './counts';
export { forwardsChip, type ForwardsChip } from './forwards';
export { hasControlChars } from './upload';
