// The rows the sections are made of: labelled check boxes, ranges, selects and hints.
import type { ReactNode } from 'react';
import type { Settings } from '../model';

/** What every section is handed: the record as shown and the way to change it. */
export interface SectionProps {
  s: Settings;
  set: (patch: Partial<Settings>) => void;
}

export function Hint({ children }: { children: ReactNode }) {
  return <p className="setting-hint">{children}</p>;
}

export function Heading({ children }: { children: ReactNode }) {
  return <h3>{children}</h3>;
}

export function Check(props: {
  label: string;
  checked: boolean;
  onChange: (on: boolean) => void;
  disabled?: boolean;
  title?: string;
  hint?: ReactNode;
}) {
  return (
    <>
      <label className="setting-check" title={props.title}>
        <input
          type="checkbox"
          checked={props.checked}
          disabled={props.disabled}
          onChange={(e) => props.onChange(e.currentTarget.checked)}
        />
        <span>{props.label}</span>
      </label>
      {props.hint !== undefined && <Hint>{props.hint}</Hint>}
    </>
  );
}

export function Range(props: {
  label: ReactNode;
  value: number;
  min: number;
  max: number;
  step: number;
  onChange: (n: number) => void;
  disabled?: boolean;
  hint?: ReactNode;
}) {
  return (
    <>
      <div className="setting-row">
        <label>{props.label}</label>
        <input
          type="range"
          min={props.min}
          max={props.max}
          step={props.step}
          value={props.value}
          disabled={props.disabled}
          onChange={(e) => props.onChange(Number(e.currentTarget.value))}
        />
      </div>
      {props.hint !== undefined && <Hint>{props.hint}</Hint>}
    </>
  );
}

export interface Choice {
  value: string;
  label: string;
}

export function Select(props: {
  label: string;
  value: string;
  choices: Choice[];
  onChange: (value: string) => void;
  disabled?: boolean;
  hint?: ReactNode;
}) {
  return (
    <>
      <div className="setting-row">
        <label>{props.label}</label>
        <select value={props.value} disabled={props.disabled} onChange={(e) => props.onChange(e.currentTarget.value)}>
          {props.choices.map((c) => (
            <option key={c.value} value={c.value}>
              {c.label}
            </option>
          ))}
        </select>
      </div>
      {props.hint !== undefined && <Hint>{props.hint}</Hint>}
    </>
  );
}

export function NumberField(props: {
  label: string;
  value: number;
  onChange: (text: string) => void;
  min?: number;
  max?: number;
  step?: number;
  disabled?: boolean;
  hint?: ReactNode;
}) {
  return (
    <>
      <div className="setting-row">
        <label>{props.label}</label>
        <input
          type="number"
          min={props.min}
          max={props.max}
          step={props.step}
          value={props.value}
          disabled={props.disabled}
          onChange={(e) => props.onChange(e.currentTarget.value)}
        />
      </div>
      {props.hint !== undefined && <Hint>{props.hint}</Hint>}
    </>
  );
}
