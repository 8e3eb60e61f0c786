/** Calls one back-end command by name with its camelCase arguments. */
import type { Invoke } from '../bridge';

export type { Invoke };

/** What the store needs from outside the page's own state. */
export interface StoreDeps {
  invoke: Invoke;
  /** Drops the pending prompt-submit record of a session that is going away. */
  forgetPromptSubmit: (sessionId: string) => void;
  now: () => number;
}
