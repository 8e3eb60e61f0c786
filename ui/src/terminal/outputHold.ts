export const HOLD_MAX_BYTES = 262_144;
export const HOLD_IDLE_MS = 500;

/**
 * Output that arrives while an input method is composing would redraw the line under the
 * candidate window, so it waits until the composition ends (or a time or size limit passes).
 */
export class OutputHold {
  private composing = false;
  private held: Uint8Array[] = [];
  private heldBytes = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly write: (chunk: Uint8Array) => void) {}

  /** A composition started or changed. */
  noteComposing(): void {
    this.composing = true;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => this.release(), HOLD_IDLE_MS);
  }

  push(chunk: Uint8Array): void {
    if (!this.composing) {
      this.write(chunk);
      return;
    }
    this.held.push(chunk);
    this.heldBytes += chunk.length;
    if (this.heldBytes > HOLD_MAX_BYTES) this.release();
  }

  release(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.composing = false;
    const chunks = this.held;
    this.held = [];
    this.heldBytes = 0;
    for (const c of chunks) this.write(c);
  }

  dispose(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.held = [];
    this.heldBytes = 0;
  }
}
