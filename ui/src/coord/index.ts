export { BRIDGE_SCRIPT, BRIDGE_ID, bridgeReplyLine, bridgeShellCommand, parseBridgeRequest } from './bridge';
