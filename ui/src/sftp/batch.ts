// One transfer batch: the selected entries sent one after another into the folder the target
// pane showed when the batch began. Free of the page: the commands and the questions come in.
import type { Entry } from './entries';
import { nameInPath } from './paths';

export interface Question {
  key: 'sftp.overwrite' | 'sftp.overwriteMany';
  values: Record<string, string | number>;
}

export interface BatchSteps {
  /** Clears the connection's cancel flag; awaited, so a cancel left from before cannot stop this batch. */
  resetCancel(): Promise<unknown>;
  ask(question: Question): Promise<boolean>;
  /** Whether the user pressed Cancel since the batch began. */
  cancelRequested(): boolean;
  /** The entry about to be sent, as entry `index` of `count`. */
  starting(entry: Entry, index: number, count: number): void;
  /** Sends one entry into `target`; rejects with the command's error text. */
  send(entry: Entry, target: string): Promise<unknown>;
}

export type BatchEnd =
  | { kind: 'refused' }
  /** `lastError` is the newest failure, the cancelled command's own when it was the one that stopped. */
  | { kind: 'cancelled'; done: number; lastError: string | null }
  | { kind: 'failed'; done: number; error: string }
  | { kind: 'done'; done: number };

/**
 * `targetNames` are the names in the target pane's whole listing as its paths hold them (two names
 * that differ in a byte that is not UTF-8 share one label); `targetOf` gives an entry's path
 * in the target folder, or null when its name cannot safely be one there (the entry then fails).
 */
export async function runTransferBatch(
  entries: readonly Entry[],
  targetNames: ReadonlySet<string>,
  targetOf: (entry: Entry) => string | null,
  steps: BatchSteps,
): Promise<BatchEnd> {
  const conflicts = entries.filter((e) => targetNames.has(nameInPath(e.path)));
  if (conflicts.length > 0) {
    const question: Question =
      conflicts.length === 1
        ? { key: 'sftp.overwrite', values: { name: conflicts[0].name } }
        : { key: 'sftp.overwriteMany', values: { n: conflicts.length } };
    if (!(await steps.ask(question))) return { kind: 'refused' };
  }
  await steps.resetCancel();
  let done = 0;
  let lastError: string | null = null;
  for (const [i, entry] of entries.entries()) {
    if (steps.cancelRequested()) return { kind: 'cancelled', done, lastError };
    const target = targetOf(entry);
    if (target === null) {
      lastError = `unsafe name refused: ${entry.name}`;
      continue;
    }
    steps.starting(entry, i + 1, entries.length);
    try {
      await steps.send(entry, target);
      done += 1;
    } catch (e) {
      lastError = String(e);
      if (lastError.includes('cancelled')) return { kind: 'cancelled', done, lastError };
    }
  }
  return lastError === null ? { kind: 'done', done } : { kind: 'failed', done, error: lastError };
}
