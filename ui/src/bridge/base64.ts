// Byte payloads cross to the back end as standard Base64 (RFC 4648, "+" and "/", padded).

const SLICE_BYTES = 32_768;

export function bytesToBase64(bytes: Uint8Array): string {
  let text = '';
  // Slices keep String.fromCharCode under the engine's argument limit for large payloads.
  for (let i = 0; i < bytes.length; i += SLICE_BYTES) {
    text += String.fromCharCode(...bytes.subarray(i, i + SLICE_BYTES));
  }
  return btoa(text);
}

// The engine's own decoder, where it has one, writes the bytes straight into the array: every
// chunk of terminal output is decoded here, and the way through a string costs a copy and a loop.
const nativeDecode = (Uint8Array as unknown as { fromBase64?: (b64: string) => Uint8Array }).fromBase64?.bind(Uint8Array);

/** Throws on text that is not Base64. */
export function base64ToBytes(b64: string): Uint8Array {
  if (nativeDecode) return nativeDecode(b64);
  const text = atob(b64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

export function textToBase64(text: string): string {
  return bytesToBase64(new TextEncoder().encode(text));
}
