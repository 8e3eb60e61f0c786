export { BRIDGE_SCRIPT, BRIDGE_ID, bridgeReplyLine, bridgeShellCommand, parseBridgeKeyRequest, parseBridgeRequest } from './bridge';
export { CoordPrompts } from './CoordPrompts';
export { useCoordEvents } from './events';
export { planHelper, shellQuote, type HelperPlan, type SpawnRequest } from './helper';
