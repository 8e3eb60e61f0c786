import { useState } from 'react';
import { command } from '../bridge';
import type { Server } from '../model';
import { ModalFrame } from '../overlays';
import { useStore, useTranslate } from '../store';

/**
 * Asks for the password of an entry that has none stored, then opens its tab. Saving it is offered
 * for saved entries only: a quick-connect entry's id repeats from run to run and says nothing of
 * the user or port, so a password stored under it could be sent to another account.
 */
export function PasswordPrompt() {
  const entry = useStore((s) => s.passwordPrompt);
  if (!entry) return null;
  return <PromptCard key={entry.id} entry={entry} />;
}

function PromptCard({ entry }: { entry: Server }) {
  const t = useTranslate();
  const saved = useStore((s) => s.servers.some((x) => x.id === entry.id));
  const [password, setPassword] = useState('');
  const [save, setSave] = useState(false);
  const [busy, setBusy] = useState(false);
  const close = () => useStore.getState().closePasswordPrompt();

  const submit = async () => {
    if (!password || busy) return;
    setBusy(true);
    const s = useStore.getState();
    if (save && saved) await command('set_secret', { serverId: entry.id, secret: password }).catch((e: unknown) => s.secretNotSaved(e));
    s.openSshTab(entry, password);
    s.closePasswordPrompt();
  };

  return (
    <ModalFrame onClose={close}>
      <div className="modal pw-modal" data-testid="password-prompt">
        <h2>{entry.name || entry.host}</h2>
        <div className="pw-sub">{`${entry.user}@${entry.host}:${entry.port}`}</div>
        <div className="field wide">
          <label htmlFor="pw-input">{t('server.password')}</label>
          <input
            id="pw-input"
            type="password"
            autoFocus
            value={password}
            onChange={(e) => setPassword(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && !e.nativeEvent.isComposing) void submit();
            }}
          />
        </div>
        {saved && (
          <label className="checkbox pw-save">
            <input type="checkbox" checked={save} onChange={(e) => setSave(e.target.checked)} />
            {t('password.save')}
          </label>
        )}
        <div className="modal-actions">
          <button type="button" className="btn" onClick={close}>
            {t('common.cancel')}
          </button>
          <button type="button" className="btn primary" disabled={!password} onClick={() => void submit()}>
            {t('sidebar.connect')}
          </button>
        </div>
      </div>
    </ModalFrame>
  );
}
