// The starting points offered in the snippet editor's gallery.
import { translate, type MessageKey } from '../i18n';
import type { Snippet } from '../model';
import type { Schedule } from './schedule';
import type { SnippetKind } from './run';

export type TemplateCategory = 'term' | 'prompt' | 'auto';

export interface SnippetTemplate {
  id: string;
  category: TemplateCategory;
  kind: SnippetKind;
  nameKey: MessageKey;
  body?: string;
  bodyKey?: MessageKey;
  sendEnter: boolean;
  schedule?: Schedule;
}

const term = (id: string, nameKey: MessageKey, body: string, sendEnter = true): SnippetTemplate => ({
  id,
  category: 'term',
  kind: 'term',
  nameKey,
  body,
  sendEnter,
});

const prompt = (id: string, nameKey: MessageKey, bodyKey: MessageKey): SnippetTemplate => ({
  id,
  category: 'prompt',
  kind: 'agent',
  nameKey,
  bodyKey,
  sendEnter: true,
});

const auto = (id: string, nameKey: MessageKey, bodyKey: MessageKey, schedule: Schedule): SnippetTemplate => ({
  id,
  category: 'auto',
  kind: 'agent',
  nameKey,
  bodyKey,
  sendEnter: true,
  schedule,
});

export const SNIPPET_TEMPLATES: readonly SnippetTemplate[] = [
  term('tpl-git-status', 'tpl.gitStatus', 'git status -sb && git log --oneline -5'),
  term('tpl-git-update', 'tpl.gitUpdate', 'git pull --rebase && git status -sb'),
  term('tpl-server-health', 'tpl.serverHealth', 'df -h && free -h && uptime'),
  term('tpl-docker', 'tpl.docker', "docker ps --format 'table {{.Names}}\\t{{.Status}}\\t{{.Ports}}'"),
  term('tpl-follow-logs', 'tpl.followLogs', 'journalctl -f -n 50 -u ', false),
  term('tpl-ports', 'tpl.ports', 'ss -tulpn | head -20'),
  term('tpl-disk-hogs', 'tpl.diskHogs', 'du -h --max-depth=1 . 2>/dev/null | sort -rh | head -15'),
  term('tpl-top-procs', 'tpl.topProcs', 'ps aux --sort=-%mem | head -12'),
  prompt('tpl-brief', 'tpl.brief', 'tpl.briefBody'),
  prompt('tpl-review', 'tpl.review', 'tpl.reviewBody'),
  prompt('tpl-audit', 'tpl.audit', 'tpl.auditBody'),
  prompt('tpl-release', 'tpl.release', 'tpl.releaseBody'),
  prompt('tpl-commit', 'tpl.commit', 'tpl.commitBody'),
  prompt('tpl-fix-tests', 'tpl.fixTests', 'tpl.fixTestsBody'),
  prompt('tpl-security', 'tpl.security', 'tpl.securityBody'),
  prompt('tpl-docs', 'tpl.docs', 'tpl.docsBody'),
  auto('tpl-auto-audit', 'tpl.autoAudit', 'tpl.auditBody', { freq: 'weekly', time: '09:00', days: [1, 2, 3, 4, 5], graceMin: 180 }),
  auto('tpl-auto-review', 'tpl.autoReview', 'tpl.reviewBody', { freq: 'daily', time: '16:30', graceMin: 180 }),
  auto('tpl-auto-release', 'tpl.autoRelease', 'tpl.releaseBody', { freq: 'weekly', time: '14:00', days: [4], graceMin: 1440 }),
  auto('tpl-auto-queue', 'tpl.autoQueue', 'tpl.queueBody', { freq: 'hourly', minute: 0, graceMin: 30 }),
];

export function templateBody(tpl: SnippetTemplate, locale: string): string {
  return tpl.bodyKey ? translate(locale, tpl.bodyKey) : (tpl.body ?? '');
}

/** A new, unsaved snippet from a template, in the language of the moment. */
export function templateToSnippet(tpl: SnippetTemplate, locale: string): Snippet {
  const snippet: Snippet = {
    id: '',
    name: translate(locale, tpl.nameKey),
    body: templateBody(tpl, locale),
    sendEnter: tpl.sendEnter,
    kind: tpl.kind,
  };
  // Off and without a target: the user picks where it runs before it can be turned on.
  if (tpl.schedule) snippet.schedule = { ...tpl.schedule, enabled: false, host: '' };
  return snippet;
}
