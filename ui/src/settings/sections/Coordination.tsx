import { plugin } from '../../bridge';
import type { Project } from '../../model';
import { useStore, useTranslate } from '../../store';
import { Check, Hint, type SectionProps } from '../controls';
import { nonNegative } from '../defaults';
import { DOCS_SITE, openAddress } from '../links';

async function pickFolder(title: string): Promise<string | null> {
  const chosen = await plugin('plugin:dialog|open', { options: { directory: true, multiple: false, title } }).catch(() => null);
  return typeof chosen === 'string' && chosen !== '' ? chosen : null;
}

/** The project list with a folder added, unless the very same path is already listed. */
export function withProject(projects: Project[], path: string): Project[] {
  return projects.some((p) => p.path === path) ? projects : [...projects, { path, coord: true }];
}

function Projects({ off }: { off: boolean }) {
  const t = useTranslate();
  const projects = useStore((x) => x.projects);
  const save = (list: Project[]) => void useStore.getState().saveProjects(list);
  const change = (i: number, patch: Partial<Project>) => save(projects.map((p, j) => (j === i ? { ...p, ...patch } : p)));
  const add = async () => {
    const path = await pickFolder(t('settings.coordProjectsPick'));
    if (!path) return;
    const next = withProject(useStore.getState().projects, path);
    if (next !== useStore.getState().projects) save(next);
  };
  return (
    <div className={`coord-projects${off ? ' dim' : ''}`}>
      <label>{t('settings.coordProjects')}</label>
      {projects.length === 0 && <Hint>{t('settings.coordProjectsEmpty')}</Hint>}
      {projects.map((p, i) => (
        <div className="coord-project" key={p.path}>
          <input type="checkbox" checked={p.coord === true} disabled={off} onChange={(e) => change(i, { coord: e.currentTarget.checked })} />
          <span className="coord-project-path">{p.path}</span>
          <input
            type="number"
            min={0}
            step={1}
            placeholder="$"
            title={t('settings.budgetProject')}
            value={p.budgetUsd ?? ''}
            onChange={(e) => change(i, { budgetUsd: nonNegative(e.currentTarget.value) })}
          />
          <button type="button" className="btn" disabled={off} onClick={() => save(projects.filter((_, j) => j !== i))}>
            {t('common.remove')}
          </button>
        </div>
      ))}
      <button type="button" className="btn" disabled={off} onClick={() => void add()}>
        {t('settings.coordProjectsAdd')}
      </button>
    </div>
  );
}

export function Coordination({ s, set }: SectionProps) {
  const t = useTranslate();
  const off = s.coordEnabled !== true;
  return (
    <>
      <Check label={t('settings.coord')} checked={s.coordEnabled === true} onChange={(coordEnabled) => set({ coordEnabled })} />
      <Check
        label={t('settings.coordApprove')}
        checked={s.coordApprove !== false}
        disabled={off}
        onChange={(coordApprove) => set({ coordApprove })}
        hint={t('settings.coordApproveHint')}
      />
      <Check
        label={t('settings.helperRowAll')}
        checked={s.helperRowAllTabs === true}
        disabled={off}
        onChange={(helperRowAllTabs) => set({ helperRowAllTabs })}
        hint={t('settings.helperRowAllHint')}
      />
      <Hint>{t('settings.coordConnectHint')}</Hint>
      <Projects off={off} />
      <p className="setting-hint">
        {t('settings.coordHint')}{' '}
        <button type="button" className="link-btn" onClick={() => openAddress(`${DOCS_SITE}/guide/coordination`)}>
          {t('settings.coordGuide')} ↗
        </button>
      </p>
      <Check
        label={t('settings.useDaemon')}
        checked={s.useDaemon === true}
        onChange={(useDaemon) => set({ useDaemon })}
        hint={t('settings.useDaemonHint')}
      />
    </>
  );
}
