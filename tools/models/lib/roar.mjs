// The lion's roar, made here: a pulse train whose pitch falls, with breath noise, through a few
// formant resonators, under a swell-and-fade envelope; about 2 s of mono sound, encoded to AAC in
// an MP4 file by ffmpeg with its bit-exact switches so the same samples give the same bytes.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { makeRandom } from './util.mjs';

export const ROAR_RATE = 44100;
export const ROAR_SECONDS = 2;

// Formants of an open, low "aaw": centre Hz, bandwidth Hz, gain.
const FORMANTS = [
  [320, 90, 1],
  [750, 130, 0.8],
  [1250, 180, 0.45],
  [2600, 300, 0.18],
];

// A band-pass resonator (two-pole, unity peak) as a step function.
function resonator(f, bw, rate) {
  const r = Math.exp((-Math.PI * bw) / rate);
  const a1 = 2 * r * Math.cos((2 * Math.PI * f) / rate);
  const a2 = -r * r;
  const g = 1 - r;
  let y1 = 0;
  let y2 = 0;
  return (x) => {
    const y = g * x + a1 * y1 + a2 * y2;
    y2 = y1;
    y1 = y;
    return y;
  };
}

// The roar's samples, -1..1, deterministic.
export function roarSamples(rate = ROAR_RATE, seconds = ROAR_SECONDS) {
  const n = Math.round(rate * seconds);
  const rnd = makeRandom('lion-roar');
  const bank = FORMANTS.map(([f, bw, gain]) => ({ step: resonator(f, bw, rate), gain }));
  const out = new Float32Array(n);
  let phase = 0;
  let wobble = 0;
  let peak = 0;
  for (let i = 0; i < n; i++) {
    const t = i / rate;
    const u = t / seconds;
    // The pitch falls from a bark-like start to a low rumble, with a slow wobble and jitter.
    wobble += (rnd() - 0.5) * 0.02;
    wobble *= 0.995;
    const f0 = (165 - 95 * u ** 0.7) * (1 + 0.04 * Math.sin(2 * Math.PI * 5.5 * t) + wobble);
    phase += f0 / rate;
    if (phase >= 1) phase -= 1;
    // A glottal-like pulse: a sharp rise and a long fall each period.
    const pulse = phase < 0.12 ? phase / 0.12 : 1 - (phase - 0.12) / 0.88;
    const breath = (rnd() * 2 - 1) * (0.55 + 0.45 * u);
    const source = 0.75 * (pulse - 0.5) * (1 + 0.3 * (rnd() - 0.5)) + 0.35 * breath;
    let y = 0;
    for (const b of bank) y += b.gain * b.step(source);
    // Swell in 0.18 s, hold, fade over the last 0.9 s.
    const env = Math.min(1, t / 0.18) * (u < 0.55 ? 1 : Math.max(0, 1 - (u - 0.55) / 0.45) ** 1.6);
    out[i] = y * env;
    peak = Math.max(peak, Math.abs(out[i]));
  }
  const k = peak > 0 ? 0.9 / peak : 0;
  for (let i = 0; i < n; i++) out[i] *= k;
  return out;
}

// 16-bit little-endian PCM of samples.
export function pcm16(samples) {
  const b = Buffer.alloc(samples.length * 2);
  for (let i = 0; i < samples.length; i++) b.writeInt16LE(Math.round(Math.max(-1, Math.min(1, samples[i])) * 32767), i * 2);
  return b;
}

// The roar as AAC in an MP4 file ("roar.m4a"): ffmpeg's own encoder, bit-exact, no metadata.
export function encodeRoar(samples = roarSamples()) {
  const dir = mkdtempSync(join(tmpdir(), 'bw-roar-'));
  try {
    const raw = join(dir, 'roar.raw');
    const out = join(dir, 'roar.m4a');
    writeFileSync(raw, pcm16(samples));
    const args = [
      '-hide_banner', '-loglevel', 'error', '-nostdin', '-y',
      '-f', 's16le', '-ar', String(ROAR_RATE), '-ac', '1', '-i', raw,
      '-c:a', 'aac', '-b:a', '96k',
      '-fflags', '+bitexact', '-flags:a', '+bitexact', '-map_metadata', '-1',
      '-f', 'mp4', out,
    ];
    const r = spawnSync('ffmpeg', args, { maxBuffer: 64 * 1024 * 1024 });
    if (r.error) throw new Error(`ffmpeg: ${r.error.message} (Debian's ffmpeg package gives it)`);
    if (r.status !== 0) throw new Error(`ffmpeg failed: ${r.stderr.toString().trim()}`);
    return new Uint8Array(readFileSync(out));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
