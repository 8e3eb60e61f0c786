// The window's remembered look, kept in the page's local storage. A value that cannot be read
// gives the default: a broken entry must never keep the window from opening.

const HIDDEN_KEY = 'quorvane.sftpHidden';

function read(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

function write(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // a full or closed storage only loses the remembered look
  }
}

export const readShowHidden = (): boolean => read(HIDDEN_KEY) === '1';
export const writeShowHidden = (shown: boolean): void => write(HIDDEN_KEY, shown ? '1' : '0');
