import { useState, type ReactNode } from 'react';
import { call } from '../bridge';
import type { AuthKind, Server } from '../model';
import { ModalFrame } from '../overlays';
import { useStore, useTranslate } from '../store';
import { deployKey, generateKey, pickFolder, writeClipboard } from './commands';
import { ColorRow, EnvRows, ForwardRows, GroupField, StartupField, TagEditor } from './fields';
import { advancedStartsOpen, checkForSave, DEFAULT_TERM, folderName, jumpChoices, keyGenArgs, portFromInput } from './form';
import './editor.css';

const CHECK_TOAST_MS = 4000;
const SAVE_FAIL_TOAST_MS = 6000;
const KEYGEN_DONE_TOAST_MS = 5000;
const KEYGEN_FAIL_TOAST_MS = 7000;
const DEPLOY_DONE_TOAST_MS = 6000;
const DEPLOY_FAIL_TOAST_MS = 8000;

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

function Field({ label, wide, children }: { label: string; wide?: boolean; children: ReactNode }) {
  return (
    <div className={`field${wide ? ' wide' : ''}`}>
      <label>{label}</label>
      {children}
    </div>
  );
}

/** The dialog that creates or changes a connection entry. */
export function ServerEditor() {
  const t = useTranslate();
  const servers = useStore((s) => s.servers);
  const folders = useStore((s) => s.folders);
  // The form is a copy made when the dialog opens; nothing reaches the store before Save.
  const [entry, setEntry] = useState<Server>(() => structuredClone(useStore.getState().editing as Server));
  const [secret, setSecret] = useState('');
  const [busy, setBusy] = useState(false);
  const [saving, setSaving] = useState(false);
  const [advanced, setAdvanced] = useState(() => advancedStartsOpen(entry));
  const [portText, setPortText] = useState(String(entry.port));

  const s = () => useStore.getState();
  const toast = (text: string, ms: number, variant: 'warn' | 'success') => s().showToast(text, ms, variant);
  const patch = (p: Partial<Server>) => setEntry((e) => ({ ...e, ...p }));
  const close = () => s().closeEditor();

  const isNew = entry.id === '';
  const local = entry.kind === 'local';
  const saved = servers.find((x) => x.id === entry.id);
  const heading = local ? (isNew ? 'server.newLocal' : 'server.editLocal') : isNew ? 'server.new' : 'server.edit';

  const save = async () => {
    const checked = checkForSave(entry);
    if (!checked.ok) {
      toast(t(checked.error), CHECK_TOAST_MS, 'warn');
      return;
    }
    setSaving(true);
    try {
      await s().upsertServer(checked.entry, secret);
      close();
    } catch (e) {
      toast(t('server.saveFailed', { err: errorText(e) }), SAVE_FAIL_TOAST_MS, 'warn');
    } finally {
      setSaving(false);
    }
  };

  const newKey = async () => {
    setBusy(true);
    try {
      const key = await generateKey(call, keyGenArgs(entry, secret));
      patch({ keyRef: key.privatePath });
      await writeClipboard(call, key.publicKey);
      toast(t('server.keyGenDone'), KEYGEN_DONE_TOAST_MS, 'success');
    } catch (e) {
      toast(errorText(e), KEYGEN_FAIL_TOAST_MS, 'warn');
    } finally {
      setBusy(false);
    }
  };

  const deploy = async () => {
    setBusy(true);
    try {
      const answer = await deployKey(call, entry.id, entry.keyRef ?? '');
      toast(t(answer === 'exists' ? 'server.keyDeployExists' : 'server.keyDeployDone'), DEPLOY_DONE_TOAST_MS, 'success');
    } catch (e) {
      toast(errorText(e), DEPLOY_FAIL_TOAST_MS, 'warn');
    } finally {
      setBusy(false);
    }
  };

  const browse = async () => {
    try {
      const path = await pickFolder(call, t('server.pickFolder'));
      if (path !== null) setEntry((e) => ({ ...e, path, ...(e.name ? {} : { name: folderName(path) }) }));
    } catch (e) {
      toast(errorText(e), SAVE_FAIL_TOAST_MS, 'warn');
    }
  };

  const groupField = (
    <Field label={t('server.folder')}>
      <GroupField value={entry.folder ?? null} folders={folders} servers={servers} onChange={(folder) => patch({ folder })} />
    </Field>
  );
  const colorField = (
    <Field label={t('server.color')} wide>
      <ColorRow value={entry.color} onChange={(color) => patch({ color })} />
    </Field>
  );

  return (
    <ModalFrame onClose={close}>
      <div className="modal server-editor" data-testid="server-editor">
        <h2>{t(heading)}</h2>
        {isNew && (
          <div className="kind-toggle">
            <button type="button" className={`btn${!local ? ' active' : ''}`} onClick={() => patch({ kind: 'ssh' })}>
              {t('server.kindSsh')}
            </button>
            <button type="button" className={`btn${local ? ' active' : ''}`} onClick={() => patch({ kind: 'local' })}>
              {t('server.kindLocal')}
            </button>
          </div>
        )}
        <div className="grid">
          <Field label={t('server.name')} wide>
            <input
              autoFocus
              value={entry.name}
              placeholder={local ? 'my-project' : 'prod-ubuntu'}
              onChange={(e) => patch({ name: e.target.value })}
            />
          </Field>
          {local ? (
            <>
              {groupField}
              {colorField}
              <Field label={t('server.folderPath')} wide>
                <div className="key-row">
                  <input value={entry.path ?? ''} placeholder="/home/user/dev/my-project" onChange={(e) => patch({ path: e.target.value })} />
                  <button type="button" className="btn key-btn" onClick={() => void browse()}>
                    {t('server.browse')}
                  </button>
                </div>
              </Field>
              <Field label={t('server.startup')} wide>
                <StartupField value={entry.startup ?? ''} kind="local" onChange={(startup) => patch({ startup })} />
                <div className="field-hint">{t('server.startupHintLocal')}</div>
              </Field>
            </>
          ) : (
            <>
              {groupField}
              {colorField}
              <Field label={t('server.tags')} wide>
                <TagEditor tags={entry.tags ?? []} onChange={(tags) => patch({ tags })} />
              </Field>
              <Field label={t('server.host')}>
                <input value={entry.host} placeholder="1.2.3.4" onChange={(e) => patch({ host: e.target.value })} />
              </Field>
              <Field label={t('server.port')}>
                <input
                  type="number"
                  min={1}
                  max={65535}
                  value={portText}
                  onChange={(e) => {
                    setPortText(e.target.value);
                    patch({ port: portFromInput(e.target.value) });
                  }}
                  onBlur={() => setPortText(String(entry.port))}
                />
              </Field>
              <Field label={t('server.user')}>
                <input value={entry.user} placeholder="ubuntu" onChange={(e) => patch({ user: e.target.value })} />
              </Field>
              <Field label={t('server.auth')}>
                <select value={entry.auth} onChange={(e) => patch({ auth: e.target.value as AuthKind })}>
                  <option value="key">{t('server.authKey')}</option>
                  <option value="password">{t('server.authPassword')}</option>
                  <option value="agent">{t('server.authAgent')}</option>
                </select>
              </Field>
              {entry.auth === 'key' && (
                <Field label={t('server.keyPath')} wide>
                  <div className="key-row">
                    <input
                      value={entry.keyRef ?? ''}
                      placeholder={t('server.keyPathPlaceholder')}
                      onChange={(e) => patch({ keyRef: e.target.value })}
                    />
                    <button type="button" className="btn key-btn" title={t('server.keyGenHint')} disabled={busy} onClick={() => void newKey()}>
                      {t('server.keyGen')}
                    </button>
                  </div>
                </Field>
              )}
              {saved && (entry.keyRef ?? '').trim() !== '' && (
                <Field label={t('server.keyDeploy')} wide>
                  <button type="button" className="btn key-btn" disabled={busy} onClick={() => void deploy()}>
                    {busy ? t('server.keyDeploying') : t('server.keyDeployBtn')}
                  </button>
                  <div className="key-hint">{t('server.keyDeployHint')}</div>
                </Field>
              )}
              {(entry.auth === 'password' || entry.auth === 'key') && (
                <Field label={t(entry.auth === 'password' ? 'server.password' : 'server.passphrase')} wide>
                  <input
                    type="password"
                    autoComplete="new-password"
                    value={secret}
                    placeholder={t('server.secretHint')}
                    onChange={(e) => setSecret(e.target.value)}
                  />
                </Field>
              )}
              <button type="button" className="adv-toggle wide" onClick={() => setAdvanced((a) => !a)}>
                {`${advanced ? '▾' : '▸'} ${t('server.advanced')}`}
              </button>
              {advanced && (
                <>
                  <Field label={t('server.cwd')} wide>
                    <input value={entry.cwd ?? ''} placeholder="/home/user/myproject" onChange={(e) => patch({ cwd: e.target.value })} />
                    <div className="field-hint">{t('server.cwdHint')}</div>
                  </Field>
                  <Field label={t('server.startup')} wide>
                    <StartupField value={entry.startup ?? ''} kind="ssh" onChange={(startup) => patch({ startup })} />
                  </Field>
                  <Field label={t('server.forwards')} wide>
                    <ForwardRows forwards={entry.forwards ?? []} onChange={(forwards) => patch({ forwards })} />
                  </Field>
                  <Field label={t('server.env')} wide>
                    <EnvRows env={entry.env ?? []} onChange={(env) => patch({ env })} />
                  </Field>
                  <Field label={t('server.jump')} wide>
                    <select value={entry.jump ?? ''} onChange={(e) => patch({ jump: e.target.value === '' ? null : e.target.value })}>
                      <option value="">{t('server.jumpNone')}</option>
                      {jumpChoices(servers, entry.id).map((j) => (
                        <option key={j.id} value={j.id}>
                          {j.label}
                        </option>
                      ))}
                    </select>
                  </Field>
                  <Field label={t('server.term')}>
                    <input value={entry.term ?? DEFAULT_TERM} onChange={(e) => patch({ term: e.target.value })} />
                  </Field>
                  <Field label={t('server.quorPreset')} wide>
                    <label className="checkbox">
                      <input
                        type="checkbox"
                        checked={entry.applyQuorPreset === true}
                        onChange={(e) => patch({ applyQuorPreset: e.target.checked })}
                      />
                      {t('server.quorPresetDesc')}
                    </label>
                  </Field>
                  <Field label={t('server.coordAllowed')} wide>
                    <label className="checkbox">
                      <input
                        type="checkbox"
                        checked={entry.coordAllowed === true}
                        onChange={(e) => patch({ coordAllowed: e.target.checked })}
                      />
                      {t('server.coordAllowedDesc')}
                    </label>
                  </Field>
                </>
              )}
            </>
          )}
        </div>
        <div className="modal-actions">
          <button type="button" className="btn" onClick={close}>
            {t('common.cancel')}
          </button>
          <button type="button" className="btn primary" disabled={saving} onClick={() => void save()}>
            {saving ? t('server.saving') : t('common.save')}
          </button>
        </div>
      </div>
    </ModalFrame>
  );
}
