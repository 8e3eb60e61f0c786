import { readStored, storageReadable, writeStored } from '../storage';

export const SIDEBAR_MIN = 180;
export const SIDEBAR_MAX = 460;
export const RIGHT_PANEL_MIN = 240;
export const RIGHT_PANEL_MAX = 560;
export const ACTIVITY_LIMIT = 500;

export function clampWidth(px: number, min: number, max: number): number {
  return Math.min(max, Math.max(min, Math.round(px)));
}

/** A stored pixel width; zero, missing or unreadable text gives the default. */
export function storedWidth(key: string, fallback: number): number {
  const raw = readStored(key);
  if (raw === null) return fallback;
  const n = Number(raw);
  return Number.isFinite(n) && n !== 0 ? n : fallback;
}

export function storedSidebarMode(): 'full' | 'rail' {
  return readStored('quorvane.sidebarMode') === 'rail' ? 'rail' : 'full';
}

export function onboardingPending(): boolean {
  if (!storageReadable()) return false;
  return readStored('quorvane.onboarded') !== '1';
}

export function readJsonList(key: string): unknown[] {
  const raw = readStored(key);
  if (raw === null) return [];
  try {
    const v: unknown = JSON.parse(raw);
    return Array.isArray(v) ? v : [];
  } catch {
    return [];
  }
}

export { readStored, writeStored };
