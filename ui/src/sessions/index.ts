export { installPaneSessions } from './install';
export { flushAllScrollback, reconnectPane } from './registry';
