// What the page does before any view exists: tell the back end it has started, take the stored
// background, and choose between the main application and a lone SFTP window.
import { invoke } from './transport';

export type StartTarget = { kind: 'main' } | { kind: 'sftp'; serverId: string };

export function startPage(search: string = location.search): StartTarget {
  invoke('ui_ready', {}).catch(() => {});
  try {
    const bg = localStorage.getItem('quorvane.bg');
    if (bg) document.documentElement.style.background = bg;
  } catch {
    // Storage that cannot be read leaves the built-in background.
  }
  const sftp = new URLSearchParams(search).get('sftp');
  return sftp === null ? { kind: 'main' } : { kind: 'sftp', serverId: sftp };
}
