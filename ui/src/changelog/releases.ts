// Reading the release list the back end fetched.

export interface Release {
  version: string;
  changelog?: string;
}

/** The releases of the list's text; null when the text is no JSON at all. */
export function parseReleases(text: unknown): Release[] | null {
  if (typeof text !== 'string') return null;
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    return null;
  }
  const list = (doc as { releases?: unknown } | null)?.releases;
  if (!Array.isArray(list)) return [];
  return list
    .filter((r): r is Record<string, unknown> => r !== null && typeof r === 'object')
    .map((r) => ({
      version: String(r.version ?? ''),
      ...(typeof r.changelog === 'string' ? { changelog: r.changelog } : {}),
    }));
}

const TEXTS = {
  en: { heading: 'Release notes', failed: "Couldn't load release notes.", loading: 'Loading…', empty: 'No entries.', close: 'Close' },
  ko: { heading: '변경 내역', failed: '변경 내역을 불러오지 못했습니다.', loading: '불러오는 중…', empty: '내역이 없습니다.', close: '닫기' },
};

/** The dialog speaks Korean or English only. */
export const releaseNotesTexts = (locale: string) => (locale === 'ko' ? TEXTS.ko : TEXTS.en);
