// The remote coordination bridge: the program agents on a remote host run, the request sequence
// it writes into the pane's output, and the reply typed back when no reply file is wanted.
import bridgeProgram from './bridge.sh?raw';
import { bytesToBase64 } from '../bridge';

export const BRIDGE_SCRIPT: string = bridgeProgram;

export interface ParsedBridgeRequest {
  id: string;
  /** The Base64 body exactly as sent: what the signature covers. */
  body: string;
  request: Record<string, unknown> & { reply?: string };
  /** The bridge's signature of the request; only the back end can check it. */
  mac: string;
}

const MAX_PAYLOAD_CHARS = 65_536;
const PREFIX = 'qv-req;';
const KEY_PREFIX = 'qv-key;';
/** The ids the bridge makes, and the only ones ever typed back into a pane. */
export const BRIDGE_ID = /^[A-Za-z0-9_-]{1,64}$/;
const BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;
const MAC = /^[0-9a-f]{64}$/;

/** The request id in an OSC 9998 payload "qv-key;ID", or null when the payload is not one. */
export function parseBridgeKeyRequest(payload: string): string | null {
  if (!payload.startsWith(KEY_PREFIX)) return null;
  const id = payload.slice(KEY_PREFIX.length);
  return BRIDGE_ID.test(id) ? id : null;
}

/** The request in an OSC 9998 payload "qv-req;ID;BODY;MAC", or null when the payload is not one. */
export function parseBridgeRequest(payload: string): ParsedBridgeRequest | null {
  if (payload.length > MAX_PAYLOAD_CHARS || !payload.startsWith(PREFIX)) return null;
  // Base64 has no ";", so the three fields split without doubt.
  const fields = payload.slice(PREFIX.length).split(';');
  if (fields.length !== 3) return null;
  const [id, body, mac] = fields;
  if (!BRIDGE_ID.test(id) || !BASE64.test(body) || !MAC.test(mac)) return null;
  const binary = atob(body);
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  let value: unknown;
  try {
    value = JSON.parse(new TextDecoder().decode(bytes));
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  return { id, body, request: value as ParsedBridgeRequest['request'], mac };
}

/** "QVRES:<id>:<1|0>:<Base64 of the display text>" and BEL. */
export function bridgeReplyLine(id: string, result: Record<string, unknown>): string {
  const display = typeof result.display === 'string' ? result.display : '';
  return `QVRES:${id}:${result.ok === true ? '1' : '0'}:${bytesToBase64(new TextEncoder().encode(display))}\x07`;
}

const PATH_LINE = 'case ":$PATH:" in *":$HOME/.quorvane:"*) ;; *) PATH="$HOME/.quorvane:$PATH"; export PATH ;; esac';
const RC_FILE = 'if [ -n "${ZSH_VERSION:-}" ]; then qv_rc="$HOME/.zshrc"; else qv_rc="$HOME/.bashrc"; fi';

/** What the palette types into an SSH pane's shell to install the bridge, or to remove it. */
export function bridgeShellCommand(remove: boolean): string {
  if (remove) {
    return (
      `rm -f "$HOME/.quorvane/quorvane"; ${RC_FILE}; ` +
      `if [ -f "$qv_rc" ]; then sed -i '/# quorvane remote bridge/,+1d' "$qv_rc"; fi; ` +
      `echo "[Quorvane] remote bridge removed"\n`
    );
  }
  return (
    `mkdir -p "$HOME/.quorvane" && cat > "$HOME/.quorvane/quorvane" <<'QUORVANE_BRIDGE'\n` +
    BRIDGE_SCRIPT +
    'QUORVANE_BRIDGE\n' +
    `chmod +x "$HOME/.quorvane/quorvane" && { ${PATH_LINE}; ${RC_FILE}; ` +
    `grep -qs 'quorvane remote bridge' "$qv_rc" || printf '\\n# quorvane remote bridge\\n%s\\n' '${PATH_LINE.replace(/'/g, `'\\''`)}' >> "$qv_rc"; ` +
    `echo "[Quorvane] remote bridge installed — try: quorvane ping"; }\n`
  );
}
