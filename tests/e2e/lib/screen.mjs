// Screenshots of the whole desktop and the colours of their pixels.
import { execFileSync } from 'node:child_process';
import path from 'node:path';

export class Screenshot {
  // Captures the root window (what the compositor shows) into `dir` as a PNG, kept for
  // looking at when a test fails.
  static take(desktop, dir, name = 'screen') {
    const file = path.join(dir, `${name}-${Date.now()}.png`);
    desktop.run('import', ['-window', 'root', file]);
    const ppm = execFileSync('convert', [file, '-depth', '8', 'ppm:-'], { maxBuffer: 1 << 26 });
    return new Screenshot(file, ppm);
  }

  constructor(file, ppm) {
    this.file = file;
    // Binary PPM: "P6 <width> <height> 255" and one whitespace byte, then RGB triples.
    const header = /^P6\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(ppm.subarray(0, 64).toString('latin1'));
    if (!header || header[3] !== '255') throw new Error('unexpected screenshot format');
    this.width = Number(header[1]);
    this.height = Number(header[2]);
    this.pixels = ppm.subarray(header[0].length);
  }

  // [r, g, b] at (x, y).
  pixel(x, y) {
    const i = (y * this.width + x) * 3;
    return [this.pixels[i], this.pixels[i + 1], this.pixels[i + 2]];
  }
}

// '#rrggbb' or 'rrggbb' as [r, g, b].
export function rgb(hex) {
  const n = parseInt(hex.replace('#', ''), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

// Whether two colours match within `tolerance` per channel.
export function near(a, b, tolerance = 2) {
  return a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
}
