import { useEffect, useRef, useState } from 'react';
import type { EnvVar, Forward, Server } from '../model';
import { useDismiss } from '../overlays';
import { useTranslate } from '../store';
import { addTag, forwardPortFromInput, groupChoices, presetMenuBox, presetsFor, type MenuBox } from './form';

export const COLOR_TAGS = ['#ef4444', '#f97316', '#eab308', '#22c55e', '#06b6d4', '#3b82f6', '#a855f7', '#ec4899'];

const composing = (e: React.KeyboardEvent) => e.nativeEvent.isComposing || e.keyCode === 229;

export function GroupField({
  value,
  folders,
  servers,
  onChange,
}: {
  value: string | null;
  folders: string[];
  servers: Server[];
  onChange(v: string | null): void;
}) {
  const t = useTranslate();
  const choices = groupChoices(folders, servers);
  const [typing, setTyping] = useState(false);
  const [focusInput, setFocusInput] = useState(false);
  const text = choices.length === 0 || typing || (!!value && !choices.includes(value));
  if (text) {
    return (
      <div className="key-row">
        <input
          className="path-pick"
          autoFocus={focusInput}
          value={value ?? ''}
          placeholder={t('server.folderPlaceholder')}
          onChange={(e) => onChange(e.target.value === '' ? null : e.target.value)}
        />
        {choices.length > 0 && (
          <button
            type="button"
            className="btn key-btn"
            title={t('server.folderPick')}
            onClick={() => {
              setTyping(false);
              setFocusInput(false);
              if (value && !choices.includes(value)) onChange(null);
            }}
          >
            ▾
          </button>
        )}
      </div>
    );
  }
  return (
    <select
      value={value ?? ''}
      onChange={(e) => {
        if (e.target.value === '\u0000new') {
          setTyping(true);
          setFocusInput(true);
          onChange(null);
        } else onChange(e.target.value === '' ? null : e.target.value);
      }}
    >
      <option value="">{t('server.folderNone')}</option>
      {choices.map((c) => (
        <option key={c} value={c}>
          {c}
        </option>
      ))}
      <option value={'\u0000new'}>{t('server.folderNew')}</option>
    </select>
  );
}

export function ColorRow({ value, onChange }: { value: string | null | undefined; onChange(v: string | null): void }) {
  const t = useTranslate();
  return (
    <div className="color-row">
      <button
        type="button"
        className={`color-dot none${!value ? ' selected' : ''}`}
        title={t('server.colorNone')}
        onClick={() => onChange(null)}
      >
        ×
      </button>
      {COLOR_TAGS.map((c) => (
        <button
          key={c}
          type="button"
          className={`color-dot${value === c ? ' selected' : ''}`}
          style={{ background: c }}
          aria-label={c}
          onClick={() => onChange(c)}
        />
      ))}
    </div>
  );
}

export function TagEditor({ tags, onChange }: { tags: string[]; onChange(tags: string[]): void }) {
  const t = useTranslate();
  const [text, setText] = useState('');
  const commit = () => {
    onChange(addTag(tags, text));
    setText('');
  };
  return (
    <div className="tag-editor">
      {tags.map((tag) => (
        <span key={tag} className="tag-chip">
          {tag}
          <button type="button" title={t('server.tagRemove')} onClick={() => onChange(tags.filter((x) => x !== tag))}>
            ×
          </button>
        </span>
      ))}
      <input
        className="tag-input"
        value={text}
        placeholder={t('server.tagsPlaceholder')}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (composing(e)) return;
          if (e.key === 'Enter' || e.key === ',') {
            e.preventDefault();
            commit();
          } else if (e.key === 'Backspace' && text === '' && tags.length > 0) {
            onChange(tags.slice(0, -1));
          }
        }}
        onBlur={() => {
          if (text !== '') commit();
        }}
      />
    </div>
  );
}

export function StartupField({ value, kind, onChange }: { value: string; kind: Server['kind']; onChange(v: string): void }) {
  const t = useTranslate();
  const [box, setBox] = useState<MenuBox | null>(null);
  const [help, setHelp] = useState<string | null>(null);
  const fieldRef = useRef<HTMLDivElement>(null);
  const rowRef = useRef<HTMLDivElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const open = box !== null;
  const close = () => {
    setBox(null);
    setHelp(null);
  };
  // On the dismiss stack above the editor, so Escape closes the menu first.
  useDismiss(open, close, menuRef);
  useEffect(() => {
    if (!open) return;
    const outside = (e: Event) => !(e.target instanceof Node && fieldRef.current?.contains(e.target));
    const press = (e: MouseEvent) => outside(e) && close();
    const scroll = (e: Event) => outside(e) && close();
    window.addEventListener('mousedown', press, true);
    window.addEventListener('scroll', scroll, true);
    window.addEventListener('resize', close);
    return () => {
      window.removeEventListener('mousedown', press, true);
      window.removeEventListener('scroll', scroll, true);
      window.removeEventListener('resize', close);
    };
  }, [open]);

  const toggle = () => {
    if (open) return close();
    const r = rowRef.current?.getBoundingClientRect();
    if (!r) return;
    setBox(presetMenuBox(r, window.innerHeight));
  };

  return (
    <div className="startup-field" ref={fieldRef}>
      <div className="startup-row" ref={rowRef}>
        <input
          value={value}
          placeholder={kind === 'local' ? 'claude' : 'tmux new -A -s main'}
          onChange={(e) => onChange(e.target.value)}
        />
        <button type="button" className={`btn startup-preset-btn${open ? ' active' : ''}`} title={t('preset.pick')} onClick={toggle}>
          ⚡
        </button>
      </div>
      {box && (
        <div
          ref={menuRef}
          className="startup-menu"
          style={{ position: 'fixed', left: box.left, width: box.width, maxHeight: box.maxHeight, top: box.top, bottom: box.bottom }}
        >
          {presetsFor(kind).map((p) => (
            <div key={p.command} className="startup-item">
              <div className="startup-item-row">
                <button
                  type="button"
                  className="startup-pick"
                  onClick={() => {
                    onChange(p.command);
                    close();
                  }}
                >
                  <span className="startup-label">{t(p.label)}</span>
                  <code>{p.command}</code>
                </button>
                <button
                  type="button"
                  className="startup-help"
                  title={t('preset.help')}
                  onClick={() => setHelp((h) => (h === p.command ? null : p.command))}
                >
                  ?
                </button>
              </div>
              {help === p.command && <div className="startup-help-text">{t(p.help)}</div>}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

export function ForwardRows({ forwards, onChange }: { forwards: Forward[]; onChange(f: Forward[]): void }) {
  const t = useTranslate();
  const set = (i: number, patch: Partial<Forward>) => onChange(forwards.map((f, j) => (j === i ? { ...f, ...patch } : f)));
  const port = (n: number) => (n === 0 ? '' : String(n));
  return (
    <div className="fwd-field">
      {forwards.map((f, i) => (
        <div key={i} className="fwd-row">
          <input
            className="fwd-port"
            type="number"
            placeholder="5173"
            value={port(f.localPort)}
            onChange={(e) => set(i, { localPort: forwardPortFromInput(e.target.value) })}
          />
          <span className="fwd-arrow">→</span>
          <input
            className="fwd-host"
            placeholder="127.0.0.1"
            value={f.remoteHost}
            onChange={(e) => set(i, { remoteHost: e.target.value })}
          />
          <input
            className="fwd-port"
            type="number"
            placeholder="5173"
            value={port(f.remotePort)}
            onChange={(e) => set(i, { remotePort: forwardPortFromInput(e.target.value) })}
          />
          <button type="button" className="icon fwd-del" title={t('common.delete')} onClick={() => onChange(forwards.filter((_, j) => j !== i))}>
            ×
          </button>
        </div>
      ))}
      <button
        type="button"
        className="btn fwd-add"
        onClick={() => onChange([...forwards, { localPort: 0, remoteHost: '127.0.0.1', remotePort: 0 }])}
      >
        {`+ ${t('server.fwdAdd')}`}
      </button>
      <div className="fwd-hint field-hint">{t('server.fwdHint')}</div>
    </div>
  );
}

export function EnvRows({ env, onChange }: { env: EnvVar[]; onChange(v: EnvVar[]): void }) {
  const t = useTranslate();
  const set = (i: number, patch: Partial<EnvVar>) => onChange(env.map((v, j) => (j === i ? { ...v, ...patch } : v)));
  return (
    <div className="fwd-field">
      {env.map((v, i) => (
        <div key={i} className="fwd-row">
          <input className="fwd-host" placeholder="KEY" value={v.key} onChange={(e) => set(i, { key: e.target.value })} />
          <span className="fwd-arrow">=</span>
          <input className="fwd-host" placeholder="value" value={v.value} onChange={(e) => set(i, { value: e.target.value })} />
          <button type="button" className="icon fwd-del" title={t('common.delete')} onClick={() => onChange(env.filter((_, j) => j !== i))}>
            ×
          </button>
        </div>
      ))}
      <button type="button" className="btn fwd-add" onClick={() => onChange([...env, { key: '', value: '' }])}>
        {`+ ${t('server.envAdd')}`}
      </button>
      <div className="field-hint">{t('server.envHint')}</div>
    </div>
  );
}
