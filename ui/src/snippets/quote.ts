// Quoting text for the shell that will read it, and cleaning values that come from a pane.

export type QuoteStyle = 'posix' | 'powershell' | 'fish';

// PowerShell ends a single-quoted string at any of these, so each one is doubled.
const POWERSHELL_QUOTES = /['\u2018\u2019\u201a\u201b]/g;

export function shellQuote(text: string, style: QuoteStyle): string {
  switch (style) {
    case 'powershell':
      return `'${text.replace(POWERSHELL_QUOTES, '$&$&')}'`;
    case 'fish':
      // fish reads \\ and \' as escapes even inside single quotes.
      return `'${text.replace(/[\\']/g, '\\$&')}'`;
    case 'posix':
      return `'${text.replace(/'/g, "'\\''")}'`;
  }
}

/** The quoting a shell program reads ("/usr/bin/fish", "pwsh.exe", "bash"); POSIX for any other. */
export function quoteStyleForShell(program: string): QuoteStyle {
  const name = (program.trim().split(/[/\\]/).pop() ?? '').toLowerCase().replace(/\.exe$/, '');
  if (name === 'pwsh' || name === 'powershell') return 'powershell';
  if (name === 'fish') return 'fish';
  return 'posix';
}

// C0 controls, DEL and C1 controls: a folder or host name holding them could end the line or
// send escape sequences when typed into a shell.
// eslint-disable-next-line no-control-regex
const CONTROLS = /[\u0000-\u001f\u007f-\u009f]/g;

export function stripControls(text: string): string {
  return text.replace(CONTROLS, '');
}
