export { installPaneSessions } from './install';
export { flushAllScrollback } from './registry';
