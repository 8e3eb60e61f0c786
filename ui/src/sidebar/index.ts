export { Sidebar } from './Sidebar';
export { PasswordPrompt } from './PasswordPrompt';
export { configureSidebar, type SidebarDeps } from './deps';
