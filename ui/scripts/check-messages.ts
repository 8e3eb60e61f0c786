// Checks that every language holds the same message keys with the same placeholders.
// Run by the test suite (tests/i18n/parity.test.ts) and by `npm run check:messages`.

export type Tables = Record<string, Record<string, string>>;

export interface ParityReport {
  locales: string[];
  keyCount: number;
  problems: string[];
}

const KEY_FORM = /^[a-z][A-Za-z]*\.[a-z][A-Za-z0-9]*$/;

/** Names in single braces; "{{cwd}}" is plain text, not a placeholder. */
export function placeholders(text: string): string[] {
  const names = new Set<string>();
  for (const m of text.matchAll(/(?<!\{)\{([A-Za-z0-9]+)\}(?!\})/g)) names.add(m[1]);
  return [...names].sort();
}

export function checkMessages(tables: Tables, reference: string): ParityReport {
  const problems: string[] = [];
  const ref = tables[reference];
  const refKeys = Object.keys(ref);
  for (const key of refKeys) if (!KEY_FORM.test(key)) problems.push(`${reference}: badly formed key ${key}`);
  for (const [locale, table] of Object.entries(tables)) {
    for (const key of refKeys) {
      if (!(key in table)) {
        problems.push(`${locale}: missing ${key}`);
        continue;
      }
      const text = table[key];
      if (text.trim() === '') problems.push(`${locale}: empty ${key}`);
      const want = placeholders(ref[key]).join(',');
      const got = placeholders(text).join(',');
      if (want !== got) problems.push(`${locale}: ${key} has {${got}} where ${reference} has {${want}}`);
    }
    for (const key of Object.keys(table)) if (!(key in ref)) problems.push(`${locale}: extra ${key}`);
  }
  return { locales: Object.keys(tables), keyCount: refKeys.length, problems };
}

export function formatReport(r: ParityReport): string {
  const head = `${r.locales.length} locales × ${r.keyCount} keys`;
  return r.problems.length === 0 ? `${head}: keys and placeholders match` : [head, ...r.problems].join('\n');
}
