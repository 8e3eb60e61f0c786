/** A failure's own text, without the "Error: " a thrown value would carry when turned into text. */
export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}
