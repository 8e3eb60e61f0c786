// Desktop notifications for agents, damped: one per key per 10 s, one per second with the rest
// merged into a digest, none in quiet hours; and webhook texts sent in 15 s batches.
import type { Settings } from '../model';
import type { Invoke } from '../store';
import { translate } from '../i18n';
import { inQuietHours } from './quietHours';

export const KEY_SILENCE_MS = 10_000;
export const NOTIFY_GAP_MS = 1000;
export const KEY_TABLE_MAX = 50;
export const KEY_STALE_MS = 60_000;
export const WEBHOOK_BATCH_MS = 15_000;

export interface NotifyDeps {
  invoke: Invoke;
  settings(): Settings | null;
  locale(): string;
  now(): number;
  playNotifySound(name: string, volume: number): void;
}

export interface Notifications {
  notifyAgent(title: string, body: string, key: string): void;
  flushNotifyDigest(): void;
  showNotification(title: string, body: string): void;
  ensureNotifyPermission(): Promise<boolean>;
  queueWebhook(address: string, text: string): void;
}

interface Queued {
  title: string;
  body: string;
}

export function createNotifications(deps: NotifyDeps): Notifications {
  const keys = new Map<string, number>();
  let nextFree = 0;
  let digest: Queued[] = [];
  let digestTimer: ReturnType<typeof setTimeout> | null = null;
  let permission: Promise<boolean> | null = null;
  let batch: string[] = [];
  let batchAddress = '';
  let batchTimer: ReturnType<typeof setTimeout> | null = null;

  const quiet = () => {
    const s = deps.settings();
    return inQuietHours(s?.quietHours, s?.quietStart, s?.quietEnd, new Date(deps.now()));
  };

  const trimKeys = (now: number) => {
    if (keys.size <= KEY_TABLE_MAX) return;
    for (const [key, at] of keys) {
      if (keys.size <= KEY_TABLE_MAX) return;
      if (now - at > KEY_STALE_MS) keys.delete(key);
    }
    for (const key of keys.keys()) {
      if (keys.size <= KEY_TABLE_MAX) return;
      keys.delete(key);
    }
  };

  const ensureNotifyPermission = (): Promise<boolean> => {
    permission ??= (async () => {
      try {
        if ((await deps.invoke('plugin:notification|is_permission_granted', {})) === true) return true;
        return (await deps.invoke('plugin:notification|request_permission', {})) === 'granted';
      } catch {
        return false;
      }
    })();
    return permission;
  };

  const showNotification = (title: string, body: string) => {
    const s = deps.settings();
    try {
      deps.playNotifySound(s?.notifySound ?? 'ding', s?.notifySoundVolume ?? 60);
    } catch {
      // a sound that cannot play leaves the notification itself
    }
    void ensureNotifyPermission().then((granted) => {
      if (granted) deps.invoke('plugin:notification|notify', { title, body }).catch(() => undefined);
    });
  };

  const flushNotifyDigest = () => {
    digestTimer = null;
    const queued = digest;
    digest = [];
    if (queued.length === 0 || quiet()) return;
    if (queued.length === 1) {
      showNotification(queued[0].title, queued[0].body);
      return;
    }
    const title = translate(deps.locale(), 'notify.digest', { n: queued.length });
    showNotification(title, queued.map((q) => (q.body === '' ? q.title : `${q.title} — ${q.body}`)).join('\n'));
  };

  const notifyAgent = (title: string, body: string, key: string) => {
    const now = deps.now();
    const last = keys.get(key);
    if (last !== undefined && now - last < KEY_SILENCE_MS) return;
    keys.set(key, now);
    if (quiet()) return;
    trimKeys(now);
    if (now >= nextFree) {
      nextFree = now + NOTIFY_GAP_MS;
      showNotification(title, body);
      return;
    }
    digest.push({ title, body });
    digestTimer ??= setTimeout(flushNotifyDigest, nextFree - now);
  };

  const sendBatch = () => {
    batchTimer = null;
    const text = batch.join('\n');
    batch = [];
    const format = deps.settings()?.webhookFormat || 'json';
    deps.invoke('send_webhook', { url: batchAddress, text, format }).catch(() => undefined);
  };

  const queueWebhook = (address: string, text: string) => {
    batch.push(text);
    batchAddress = address;
    batchTimer ??= setTimeout(sendBatch, WEBHOOK_BATCH_MS);
  };

  return { notifyAgent, flushNotifyDigest, showNotification, ensureNotifyPermission, queueWebhook };
}
