// Where the generated pet files are: the build's own output when a build made it, else a
// fresh generation into a temporary folder (once per test process).
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { generate } from '../../tools/models/generate.mjs';

let pending = null;

export function modelsOutput() {
  if (!pending) {
    const build = process.env.BW_BUILD_DIR;
    if (build && existsSync(join(build, 'models', 'generated.stamp'))) pending = Promise.resolve(join(build, 'models'));
    else {
      const dir = mkdtempSync(join(tmpdir(), 'bw-models-'));
      process.on('exit', () => rmSync(dir, { recursive: true, force: true }));
      pending = generate({ out: dir, jobs: 4 }).then(() => dir);
    }
  }
  return pending;
}

// Width, height and alpha of a WebP file (simple, lossless and extended forms).
export function webpInfo(bytes) {
  const b = Buffer.from(bytes);
  if (b.toString('ascii', 0, 4) !== 'RIFF' || b.toString('ascii', 8, 12) !== 'WEBP') return null;
  const kind = b.toString('ascii', 12, 16);
  if (kind === 'VP8X') return { w: 1 + b.readUIntLE(24, 3), h: 1 + b.readUIntLE(27, 3), alpha: (b[20] & 0x10) !== 0 };
  if (kind === 'VP8L') {
    const bits = b.readUInt32LE(21);
    return { w: 1 + (bits & 0x3fff), h: 1 + ((bits >> 14) & 0x3fff), alpha: ((bits >> 28) & 1) === 1 };
  }
  if (kind === 'VP8 ') return { w: b.readUInt16LE(26) & 0x3fff, h: b.readUInt16LE(28) & 0x3fff, alpha: false };
  return null;
}

// How far the pelvis strays along z over a clip (an in-place gait keeps it near zero).
export function pelvisSpan(m, clip) {
  const dur = m.clips.get(clip).duration;
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = 0; i <= 24; i++) {
    const z = m.pose(clip, (i / 24) * dur * 0.9999).bonePos('Spine_base').z;
    lo = Math.min(lo, z);
    hi = Math.max(hi, z);
  }
  return hi - lo;
}
