export { App } from './App';
export { configureApp, type AppServices } from './services';
export { appKeyAction } from './appKeyAction';
