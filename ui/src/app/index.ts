export { App } from './App';
export { configureApp, type AppServices } from './services';
export { connectAppKeys } from './connectKeys';
