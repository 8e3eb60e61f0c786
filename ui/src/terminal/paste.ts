// Text and paths typed into a session on the user's behalf.

const BRACKET_OPEN = '\x1b[200~';
const BRACKET_CLOSE = '\x1b[201~';

export function encodePaste(text: string, bracketed: boolean): string {
  const body = text.replace(/\r\n/g, '\r').replace(/\n/g, '\r');
  return bracketed ? BRACKET_OPEN + body + BRACKET_CLOSE : body;
}

/** Non-empty lines of a pasted text, split at CR LF, CR or LF. */
export function pastedLineCount(text: string): number {
  return text.split(/\r\n|\r|\n/).filter((line) => line !== '').length;
}

export type ShellFlavour = 'posix' | 'powershell';

// Characters no shell gives a meaning to; anything else (blanks, quotes, $, ;, &, |, `,
// globs, parentheses, a leading ~) could change the command the path is typed into.
const SAFE_PATH = /^[A-Za-z0-9_./:@%+=,-]+$/;

export function quotePathForShell(path: string, shell: ShellFlavour): string {
  if (SAFE_PATH.test(path)) return path;
  if (shell === 'powershell') return `'${path.replace(/'/g, "''")}'`;
  return `'${path.replace(/'/g, `'\\''`)}'`;
}

/** The text typed for one inserted path: the quoted path and one blank. */
export function pathInsertText(path: string, shell: ShellFlavour): string {
  return `${quotePathForShell(path, shell)} `;
}

/** Local shells on this platform are POSIX shells unless the configured shell is PowerShell. */
export function shellFlavour(kind: 'ssh' | 'local', defaultShell: string | undefined): ShellFlavour {
  if (kind === 'local' && /(^|[\\/])(pwsh|powershell)(\.exe)?$/i.test((defaultShell ?? '').trim())) return 'powershell';
  return 'posix';
}

const IMAGE_EXTENSIONS = ['.png', '.jpg', '.jpeg', '.gif', '.webp', '.bmp', '.svg', '.tif', '.tiff', '.avif', '.ico'];

export function isImagePath(path: string): boolean {
  const lower = path.toLowerCase();
  return IMAGE_EXTENSIONS.some((ext) => lower.endsWith(ext));
}

/** The extension sent with clipboard image bytes: the type's subtype, else "png". */
export function imageExtension(mimeType: string): string {
  const sub = mimeType.startsWith('image/') ? mimeType.slice('image/'.length) : '';
  return sub === '' ? 'png' : sub;
}
