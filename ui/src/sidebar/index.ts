export { Sidebar } from './Sidebar';
export { PasswordPrompt } from './PasswordPrompt';
