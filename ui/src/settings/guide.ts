// The guide's help cards and how its search and key combos are marked up.
import type { MessageKey } from '../i18n';

export interface GuideCard {
  titleKey: MessageKey;
  bodyKey: MessageKey;
}

const card = (titleKey: string): GuideCard => ({
  titleKey: titleKey as MessageKey,
  bodyKey: `${titleKey.slice(0, -1)}B` as MessageKey,
});

export const GUIDE_GROUPS: readonly { titleKey: MessageKey; cards: GuideCard[] }[] = [
  {
    titleKey: 'guide.groupStart',
    cards: ['manual.serversT', 'manual.localT', 'manual.quickT', 'manual.foldersT', 'manual.forwardT', 'manual.sftpT', 'guide.keysT'].map(card),
  },
  {
    titleKey: 'guide.groupTerm',
    cards: ['manual.tabsT', 'manual.termKeysT', 'manual.paletteT', 'manual.editT', 'manual.transcriptT', 'guide.quickbarT', 'guide.dropT'].map(card),
  },
  {
    titleKey: 'guide.groupAgent',
    cards: [
      'manual.agentT',
      'guide.panelT',
      'guide.resumeT',
      'guide.dashT',
      'guide.usageT',
      'manual.jumpAgentT',
      'manual.webhookT',
      'manual.snippetT',
      'manual.pasteT',
      'guide.tmuxT',
    ].map(card),
  },
];

export type Piece = { text: string; kind: 'plain' | 'mark' | 'key' };

const COMBO = /((?:Ctrl|Shift|Alt|Cmd)(?:\+[A-Za-z0-9,\\[\]←→↑↓-]+)+|F\d{1,2})/g;

/**
 * A card text in pieces: with a search, its first occurrence marked; without one, every key
 * combo set apart as a key.
 */
export function guidePieces(text: string, search: string): Piece[] {
  const q = search.trim();
  if (q) {
    const at = text.toLowerCase().indexOf(q.toLowerCase());
    if (at < 0) return [{ text, kind: 'plain' }];
    return [
      { text: text.slice(0, at), kind: 'plain' as const },
      { text: text.slice(at, at + q.length), kind: 'mark' as const },
      { text: text.slice(at + q.length), kind: 'plain' as const },
    ].filter((p) => p.text !== '');
  }
  const pieces: Piece[] = [];
  let last = 0;
  for (const m of text.matchAll(COMBO)) {
    const at = m.index ?? 0;
    if (at > last) pieces.push({ text: text.slice(last, at), kind: 'plain' });
    pieces.push({ text: m[0], kind: 'key' });
    last = at + m[0].length;
  }
  if (last < text.length) pieces.push({ text: text.slice(last), kind: 'plain' });
  return pieces;
}

export function cardMatches(title: string, body: string, search: string): boolean {
  const q = search.trim().toLowerCase();
  return !q || title.toLowerCase().includes(q) || body.toLowerCase().includes(q);
}
