// The notification sounds, one at a time.

export const NOTIFY_SOUNDS = ['ding', 'blip', 'pop', 'bell'] as const;
export const SOUND_GUARD_MS = 3000;

/** The part of an audio element the player uses. */
export interface Playable {
  volume: number;
  play(): Promise<void>;
  addEventListener(type: 'ended' | 'error', listener: () => void): void;
}

export type MakeAudio = (src: string) => Playable;

export function soundAddress(name: string): string {
  return `/assets/${name}.wav`;
}

export function createSoundPlayer(makeAudio: MakeAudio = (src) => new Audio(src)): (name: string, volume: number) => void {
  let playing = false;
  let generation = 0;
  return (name, volume) => {
    if (!(NOTIFY_SOUNDS as readonly string[]).includes(name) || playing) return;
    playing = true;
    // A sound that ends after its guard ran out must not release the next sound's guard.
    const mine = ++generation;
    let guard: ReturnType<typeof setTimeout> | null = null;
    const release = () => {
      if (mine !== generation || !playing) return;
      playing = false;
      if (guard) clearTimeout(guard);
      guard = null;
    };
    guard = setTimeout(release, SOUND_GUARD_MS);
    try {
      const audio = makeAudio(soundAddress(name));
      audio.volume = Math.min(1, Math.max(0, volume / 100));
      audio.addEventListener('ended', release);
      audio.addEventListener('error', release);
      audio.play().catch(release);
    } catch {
      release();
    }
  };
}
