import type { Server } from '../model';

/** The entry the server editor opens on when asked for a new SSH entry. */
export function newSshEntry(): Server {
  return {
    id: '',
    kind: 'ssh',
    name: '',
    host: '',
    port: 22,
    user: '',
    auth: 'password',
    keyRef: '',
    jump: null,
    term: 'xterm-256color',
    startup: '',
    cwd: '',
    applyQuorPreset: true,
    tags: [],
  };
}

/** The entry the server editor opens on when asked for a new local folder. */
export function newLocalEntry(): Server {
  const { cwd: _cwd, ...ssh } = newSshEntry();
  return { ...ssh, kind: 'local', path: '', applyQuorPreset: false };
}
