export { ServerEditor } from './ServerEditor';
