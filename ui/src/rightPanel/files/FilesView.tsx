// The file view: browse a host's folders, open files, and hand paths to the terminals.
import { useEffect, useRef, useState } from 'react';
import { pathLabel, type Entry } from '../../sftp';
import { Icon } from '../../shared';
import { useDismiss } from '../../overlays';
import { readStored, writeStored } from '../../storage';
import { useStore, useTranslate } from '../../store';
import { useTerminalServices } from '../../terminal';
import { folderOnHost, type PanePlace, type PanelHost } from '../hosts';
import { copyText, openWithDefault, typePath } from '../panelActions';
import { PanelMenu, type MenuItem } from '../PanelMenu';
import { deleteEntry, downloadEntry, makeFolder, newTabHere, openFile, renameEntry, revealEntry, type FileContext } from './fileActions';
import { entrySize, parentFolder } from './paths';
import { usePathDrag } from './usePathDrag';
import { usePathEnd } from './usePathEnd';
import './files.css';
import type { Explorer } from './useExplorer';

const HINT_KEY = 'quorvane.filesHintDismissed';

interface Renaming {
  entry: Entry;
  text: string;
}

function entryTooltip(entry: Entry, locale: string): string {
  const path = pathLabel(entry.path);
  return entry.mtime > 0 ? `${path}\n${new Date(entry.mtime * 1000).toLocaleString(locale)}` : path;
}

export function FilesView({ explorer, host, place }: { explorer: Explorer; host: PanelHost; place: PanePlace | null }) {
  const t = useTranslate();
  const terminal = useTerminalServices();
  const locale = useStore((s) => s.locale);
  const [menu, setMenu] = useState<{ x: number; y: number; entry: Entry | null } | null>(null);
  const [renaming, setRenaming] = useState<Renaming | null>(null);
  const [hint, setHint] = useState(() => readStored(HINT_KEY) !== '1');
  const renameRef = useRef<HTMLInputElement>(null);
  const pathRef = useRef<HTMLInputElement>(null);
  usePathEnd(pathRef, explorer.pathText);
  // Enter and the blur that follows would both apply the same edit.
  const renameDone = useRef(false);
  const drag = usePathDrag();
  const ctx: FileContext = { host, explorer };
  const local = host.server === null;
  const { folder, entries } = explorer;
  const termFolder = folderOnHost(place, host.key);

  const cancelRename = () => {
    renameDone.current = true;
    setRenaming(null);
  };
  useDismiss(renaming !== null, cancelRename, renameRef, { nonModal: true });
  const renamingPath = renaming?.entry.path;
  useEffect(() => {
    // The whole name starts selected, as in every rename field: typing replaces it, so a new
    // folder is not left named "New folder" followed by what was typed.
    renameRef.current?.select();
  }, [renamingPath]);

  const startRename = (entry: Entry) => {
    renameDone.current = false;
    setRenaming({ entry, text: entry.name });
  };
  const applyRename = () => {
    if (!renaming || renameDone.current) return;
    renameDone.current = true;
    setRenaming(null);
    void renameEntry(ctx, renaming.entry, renaming.text);
  };
  const open = (entry: Entry) => (entry.isDir ? void explorer.list(entry.path) : void openFile(ctx, entry));
  const newFolder = async () => {
    const path = await makeFolder(ctx);
    if (path !== null) startRename({ name: path.slice(path.lastIndexOf('/') + 1), path, isDir: true, size: 0, mtime: 0 });
  };

  const entryItems = (entry: Entry): (MenuItem | null)[] => {
    const items: (MenuItem | null)[] = [{ label: entry.isDir ? t('files.menuOpenDir') : t('files.menuOpen'), act: () => open(entry) }];
    if (entry.isDir) items.push({ label: t('files.menuNewTab'), act: () => newTabHere(host, entry.path) });
    items.push({
      label: t('files.menuInsert'),
      act: () => {
        if (place?.sessionId) typePath(place.sessionId, entry.path);
      },
    });
    items.push({ label: t('files.menuCopyPath'), act: () => void copyText(terminal.host, pathLabel(entry.path)) });
    if (!local && !entry.isDir) items.push({ label: t('files.menuDownload'), act: () => void downloadEntry(ctx, entry) });
    if (local) items.push({ label: t('files.menuReveal'), act: () => void revealEntry(entry) });
    items.push(null, { label: t('files.menuRename'), act: () => startRename(entry) });
    items.push({ label: local ? t('files.menuDeleteLocal') : t('files.menuDeleteRemote'), danger: true, act: () => void deleteEntry(ctx, entry) });
    return items;
  };
  const backgroundItems = (): (MenuItem | null)[] => {
    const items: (MenuItem | null)[] = [{ label: t('files.menuNewFolder'), act: () => void newFolder() }];
    if (folder !== null) {
      items.push({ label: t('files.menuNewTab'), act: () => newTabHere(host, folder) });
      items.push({ label: t('files.menuCopyPath'), act: () => void copyText(terminal.host, pathLabel(folder)) });
    }
    items.push(null, { label: t('sessions.refresh'), act: () => void explorer.list(folder ?? undefined) });
    return items;
  };

  const parent = folder === null ? null : parentFolder(folder);

  return (
    <>
      <div className="sess-tools">
        <div className="sess-search">
          <span className="sess-sigil">
            <Icon name="folder" size={13} />
          </span>
          <input
            ref={pathRef}
            value={explorer.pathText}
            placeholder={t('files.path')}
            data-testid="files-path"
            onChange={(e) => explorer.setPathText(e.target.value)}
            onKeyDown={(e) => {
              const typed = explorer.pathText.trim();
              if (e.key === 'Enter' && typed !== '') void explorer.list(typed);
            }}
          />
          <button
            type="button"
            className="sess-inline"
            title={t('files.followTerminal')}
            disabled={termFolder === null}
            onClick={() => termFolder !== null && void explorer.list(termFolder)}
          >
            <Icon name="crosshair" size={13} />
          </button>
          <button
            type="button"
            className={`sess-inline${explorer.loading ? ' loading' : ''}`}
            title={t('sessions.refresh')}
            onClick={() => void explorer.list(folder ?? undefined)}
          >
            ⟳
          </button>
          {local ? (
            <button type="button" className="sess-inline" title={t('files.openOs')} onClick={() => folder !== null && void openWithDefault(folder)}>
              <Icon name="external" size={13} />
            </button>
          ) : (
            <button type="button" className="sess-inline" title={t('files.openSftp')} onClick={() => host.server && void useStore.getState().openSftp(host.server)}>
              <Icon name="external" size={13} />
            </button>
          )}
        </div>
      </div>
      <div
        className="sess-list ex-list"
        data-testid="file-list"
        onContextMenu={(e) => {
          if (e.target !== e.currentTarget) return;
          e.preventDefault();
          setMenu({ x: e.clientX, y: e.clientY, entry: null });
        }}
      >
        {explorer.loading && (
          <div className="sess-empty">
            <span className="spin" /> {t('sessions.loading')}
          </div>
        )}
        {explorer.error !== null && <div className="sess-empty sess-err">{explorer.error}</div>}
        {entries !== null && parent !== null && parent !== folder && (
          <button type="button" className="ex-item ex-dir" onClick={() => void explorer.list(parent)}>
            <span className="ex-icon">
              <Icon name="folder" size={13} />
            </span>
            <span className="ex-name">..</span>
          </button>
        )}
        {entries !== null && entries.length === 0 && <div className="sess-empty">{t('files.empty')}</div>}
        {entries?.map((entry) => (
          <div
            key={entry.path}
            role="button"
            tabIndex={0}
            className={`ex-item${entry.isDir ? ' ex-dir' : ''}`}
            title={entryTooltip(entry, locale)}
            onPointerDown={(e) => drag.start(e, entry.path, entry.name)}
            onClick={() => {
              if (drag.consumeClick() || renaming?.entry.path === entry.path) return;
              if (entry.isDir) void explorer.list(entry.path);
            }}
            onDoubleClick={() => {
              if (renaming?.entry.path !== entry.path) open(entry);
            }}
            onContextMenu={(e) => {
              e.preventDefault();
              setMenu({ x: e.clientX, y: e.clientY, entry });
            }}
          >
            <span className="ex-icon">
              <Icon name={entry.isDir ? 'folder' : 'file'} size={13} />
            </span>
            {renaming?.entry.path === entry.path ? (
              <input
                ref={renameRef}
                className="ex-rename"
                autoFocus
                value={renaming.text}
                onChange={(e) => setRenaming({ ...renaming, text: e.target.value })}
                onClick={(e) => e.stopPropagation()}
                onPointerDown={(e) => e.stopPropagation()}
                onKeyDown={(e) => {
                  e.stopPropagation();
                  if (e.key === 'Enter') applyRename();
                }}
                onBlur={applyRename}
              />
            ) : (
              <span className="ex-name">{entry.name}</span>
            )}
            {!entry.isDir && <span className="ex-size">{entrySize(entry.size)}</span>}
          </div>
        ))}
      </div>
      {hint && (
        <div className="sess-hint sess-hint-dismiss">
          <span>{t('files.hint')}</span>
          <button
            type="button"
            title={t('common.close')}
            onClick={() => {
              writeStored(HINT_KEY, '1');
              setHint(false);
            }}
          >
            ×
          </button>
        </div>
      )}
      {menu && <PanelMenu at={menu} items={menu.entry ? entryItems(menu.entry) : backgroundItems()} onClose={() => setMenu(null)} />}
      {drag.ghost && (
        <div className="path-ghost" style={{ left: drag.ghost.x, top: drag.ghost.y }}>
          <Icon name="file" size={13} /> {drag.ghost.name}
        </div>
      )}
    </>
  );
}
