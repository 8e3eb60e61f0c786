// The one-line input that stands in for a name or a path while it is typed: Enter commits,
// Escape discards, and leaving it does whichever the caller chose.
import { useEffect, useRef, useState } from 'react';

interface InlineInputProps {
  className: string;
  initial?: string;
  placeholder?: string;
  /** Leaving the input commits (a rename) instead of discarding (a new folder, a path). */
  commitOnLeave: boolean;
  onCommit(text: string): void;
  onDiscard(): void;
}

export function InlineInput({ className, initial = '', placeholder, commitOnLeave, onCommit, onDiscard }: InlineInputProps) {
  const [text, setText] = useState(initial);
  const ref = useRef<HTMLInputElement>(null);
  // Enter and Escape end the input themselves; the blur that follows must not end it again.
  const ended = useRef(false);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  const end = (commit: boolean) => {
    if (ended.current) return;
    ended.current = true;
    if (commit) onCommit(text);
    else onDiscard();
  };
  return (
    <input
      ref={ref}
      className={className}
      value={text}
      placeholder={placeholder}
      spellCheck={false}
      onChange={(e) => setText(e.target.value)}
      onClick={(e) => e.stopPropagation()}
      onDoubleClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        if (e.key === 'Enter') end(true);
        else if (e.key === 'Escape') end(false);
        else return;
        e.preventDefault();
        e.stopPropagation();
      }}
      onBlur={() => end(commitOnLeave)}
    />
  );
}
