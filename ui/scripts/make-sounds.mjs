// Writes the four notification sounds to public/assets: short synthesised tones, 16-bit PCM,
// one channel, 44,100 samples per second. Run with `node scripts/make-sounds.mjs`.
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const RATE = 44100;
const out = join(dirname(fileURLToPath(import.meta.url)), '../public/assets');

// Each sound: length in seconds and a sample function of time and its decaying envelope.
const SOUNDS = {
  ding: { seconds: 0.67, wave: (t) => Math.sin(2 * Math.PI * 1320 * t) * 0.7 + Math.sin(2 * Math.PI * 2640 * t) * 0.2, decay: 6 },
  blip: { seconds: 0.16, wave: (t) => Math.sin(2 * Math.PI * (880 + 1200 * t) * t), decay: 18 },
  pop: { seconds: 0.16, wave: (t) => Math.sin(2 * Math.PI * (420 - 900 * t) * t), decay: 28 },
  bell: {
    seconds: 0.8,
    wave: (t) => Math.sin(2 * Math.PI * 660 * t) * 0.6 + Math.sin(2 * Math.PI * 1584 * t) * 0.25 + Math.sin(2 * Math.PI * 2376 * t) * 0.1,
    decay: 4.5,
  },
};

function wav(samples) {
  const data = Buffer.alloc(samples.length * 2);
  samples.forEach((s, i) => data.writeInt16LE(Math.round(Math.max(-1, Math.min(1, s)) * 32767), i * 2));
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + data.length, 4);
  head.write('WAVE', 8);
  head.write('fmt ', 12);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20); // PCM
  head.writeUInt16LE(1, 22); // one channel
  head.writeUInt32LE(RATE, 24);
  head.writeUInt32LE(RATE * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36);
  head.writeUInt32LE(data.length, 40);
  return Buffer.concat([head, data]);
}

for (const [name, { seconds, wave, decay }] of Object.entries(SOUNDS)) {
  const n = Math.round(seconds * RATE);
  const samples = Array.from({ length: n }, (_, i) => {
    const t = i / RATE;
    // A 5 ms rise keeps the start from clicking; the fade to the end keeps the end from clicking.
    const attack = Math.min(1, t / 0.005);
    const tail = Math.min(1, (n - i) / (0.01 * RATE));
    return wave(t) * Math.exp(-decay * t) * attack * tail * 0.8;
  });
  writeFileSync(join(out, `${name}.wav`), wav(samples));
}
