import { useState } from 'react';
import { command, plugin } from '../../bridge';
import { ModalFrame } from '../../overlays';
import { useStore, useTranslate } from '../../store';
import { errorText } from '../errors';
import { unstoredSecretGroups, type UnstoredGroup } from '../importResult';

const CHECK_TOAST_MS = 4000;
const DONE_TOAST_MS = 6000;
const BUNDLE_FILTER = [{ name: 'Quorvane bundle', extensions: ['qvex'] }];

export type TransferMode = 'export' | 'import';

function chosenPath(answer: unknown): string | null {
  if (typeof answer === 'string' && answer !== '') return answer;
  if (Array.isArray(answer) && answer.length === 1 && typeof answer[0] === 'string') return answer[0];
  return null;
}

const count = (r: unknown, field: string) => Number((r as Record<string, unknown> | null)?.[field] ?? 0);

/** The encrypted export and import of servers, secrets and keys. */
export function TransferDialog({ mode, onClose }: { mode: TransferMode; onClose: () => void }) {
  const t = useTranslate();
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [includeKeys, setIncludeKeys] = useState(true);
  const [busy, setBusy] = useState(false);
  // An import whose secrets did not all reach the keychain stays open to say which and why.
  const [unstored, setUnstored] = useState<{ summary: string; groups: UnstoredGroup[] } | null>(null);
  const toast = (text: string, ms: number, kind?: 'warn') => useStore.getState().showToast(text, ms, kind);

  const run = async () => {
    if (busy) return;
    if (password === '') return toast(t('transfer.needPw'), CHECK_TOAST_MS, 'warn');
    if (mode === 'export' && confirm !== password) return toast(t('transfer.pwMismatch'), CHECK_TOAST_MS, 'warn');
    setBusy(true);
    try {
      if (mode === 'export') {
        const path = chosenPath(await plugin('plugin:dialog|save', { options: { defaultPath: 'quorvane-backup.qvex', filters: BUNDLE_FILTER } }));
        if (!path) return;
        const r = await command('export_bundle', { path, password, includeKeys });
        toast(t('transfer.exported', { servers: count(r, 'servers'), secrets: count(r, 'secrets'), keys: count(r, 'keys') }), DONE_TOAST_MS);
      } else {
        const path = chosenPath(await plugin('plugin:dialog|open', { options: { multiple: false, filters: BUNDLE_FILTER } }));
        if (!path) return;
        const r = await command('import_bundle', { path, password });
        await useStore.getState().loadConfig();
        const summary = t('transfer.imported', { added: count(r, 'added'), updated: count(r, 'updated'), secrets: count(r, 'secrets') });
        const groups = unstoredSecretGroups(r);
        if (groups.length > 0) return setUnstored({ summary, groups });
        toast(summary, DONE_TOAST_MS);
      }
      onClose();
    } catch (e) {
      toast(errorText(e), DONE_TOAST_MS, 'warn');
    } finally {
      setBusy(false);
    }
  };

  const exporting = mode === 'export';
  if (unstored) {
    return (
      <ModalFrame onClose={onClose} className="modal-backdrop transfer-backdrop">
        <div className="modal transfer-dialog transfer-unstored" role="alertdialog">
          <h3>{t('transfer.importTitle')}</h3>
          <p>{unstored.summary}</p>
          <p className="setting-hint">{t('transfer.notStoredTitle')}</p>
          <ul>
            {unstored.groups.map((g) => (
              <li key={g.error}>{t('transfer.notStored', { names: g.names, err: g.error })}</li>
            ))}
          </ul>
          <div className="confirm-actions">
            <button type="button" className="btn primary" autoFocus onClick={onClose}>
              {t('common.close')}
            </button>
          </div>
        </div>
      </ModalFrame>
    );
  }
  return (
    <ModalFrame onClose={onClose} className="modal-backdrop transfer-backdrop">
      <div className="modal transfer-dialog">
        <h3>{t(exporting ? 'transfer.exportTitle' : 'transfer.importTitle')}</h3>
        <p className="setting-hint">{t(exporting ? 'transfer.exportDesc' : 'transfer.importDesc')}</p>
        <label className="field">
          <span>{t('transfer.master')}</span>
          <input
            type="password"
            autoFocus
            value={password}
            onChange={(e) => setPassword(e.currentTarget.value)}
            onKeyDown={(e) => e.key === 'Enter' && !exporting && void run()}
          />
        </label>
        {exporting && (
          <>
            <label className="field">
              <span>{t('transfer.master2')}</span>
              <input
                type="password"
                value={confirm}
                onChange={(e) => setConfirm(e.currentTarget.value)}
                onKeyDown={(e) => e.key === 'Enter' && void run()}
              />
            </label>
            <label className="setting-check">
              <input type="checkbox" checked={includeKeys} onChange={(e) => setIncludeKeys(e.currentTarget.checked)} />
              <span>{t('transfer.includeKeys')}</span>
            </label>
          </>
        )}
        <div className="confirm-actions">
          <button type="button" className="btn" onClick={onClose}>
            {t('common.cancel')}
          </button>
          <button type="button" className="btn primary" disabled={busy} onClick={() => void run()}>
            {busy ? '…' : t(exporting ? 'transfer.exportBtn' : 'transfer.importBtn')}
          </button>
        </div>
      </div>
    </ModalFrame>
  );
}
