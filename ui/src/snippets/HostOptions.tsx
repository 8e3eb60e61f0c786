import type { Server } from '../model';
import { useStore, useTranslate } from '../store';

/** The saved servers as option groups: local folders first, then SSH servers. */
export function HostOptions() {
  const t = useTranslate();
  const servers = useStore((x) => x.servers);
  const locals = servers.filter((s) => s.kind === 'local');
  const remotes = servers.filter((s) => s.kind !== 'local');
  const option = (s: Server, label: string) => (
    <option key={s.id} value={s.id}>
      {label}
    </option>
  );
  return (
    <>
      {locals.length > 0 && <optgroup label={t('sessions.local')}>{locals.map((s) => option(s, s.name || s.path || s.id))}</optgroup>}
      {remotes.length > 0 && <optgroup label="SSH">{remotes.map((s) => option(s, s.name || s.host))}</optgroup>}
    </>
  );
}
