import { useState, type HTMLAttributes } from 'react';
import { useTranslate } from '../store';

export interface GroupHeadProps {
  name: string;
  count: number;
  collapsed: boolean;
  renaming: boolean;
  dropTarget: boolean;
  dragging: boolean;
  dragProps: HTMLAttributes<HTMLDivElement> & { 'data-reorder-id': string };
  onToggle(): void;
  onMenu(x: number, y: number): void;
  onRename(newName: string | null): void;
}

/** A one-line name input: Enter or leaving commits, Escape discards, composition keys are ignored. */
export function NameInput({
  className,
  initial,
  placeholder,
  onDone,
}: {
  className: string;
  initial: string;
  placeholder?: string;
  onDone(value: string | null): void;
}) {
  const [value, setValue] = useState(initial);
  const [done, setDone] = useState(false);
  const finish = (v: string | null) => {
    if (done) return;
    setDone(true);
    onDone(v);
  };
  return (
    <input
      className={className}
      autoFocus
      value={value}
      placeholder={placeholder}
      onChange={(e) => setValue(e.target.value)}
      onPointerDown={(e) => e.stopPropagation()}
      onClick={(e) => e.stopPropagation()}
      onContextMenu={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        if (e.nativeEvent.isComposing || e.keyCode === 229) return;
        if (e.key === 'Enter') finish(value);
        else if (e.key === 'Escape') {
          // The input's own Escape: nothing else on the page should close.
          e.preventDefault();
          e.stopPropagation();
          finish(null);
        }
      }}
      onBlur={() => finish(value)}
    />
  );
}

export function GroupHead(p: GroupHeadProps) {
  const t = useTranslate();
  const classes = ['group-head'];
  if (p.dropTarget) classes.push('drop');
  if (p.dragging) classes.push('dragging');
  return (
    <div
      className={classes.join(' ')}
      data-drop-zone={p.name}
      {...p.dragProps}
      onClick={p.onToggle}
      onContextMenu={(e) => {
        e.preventDefault();
        e.stopPropagation();
        p.onMenu(e.clientX, e.clientY);
      }}
    >
      <span className="group-chevron">{p.collapsed ? '▸' : '▾'}</span>
      {p.renaming ? (
        <NameInput className="group-rename" initial={p.name} placeholder={t('folder.namePlaceholder')} onDone={p.onRename} />
      ) : (
        <span className="group-name">{p.name}</span>
      )}
      <span className="tui-count">{p.count}</span>
    </div>
  );
}
