export { paneSessionServices } from './install';
export { flushAllScrollback, reconnectPane } from './registry';
