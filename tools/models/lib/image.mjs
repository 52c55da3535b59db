// Picture files: PNG (zlib, for the picture inside the built-in cat's model) and WebP
// (Debian's cwebp, fed a PAM on standard input). Both are deterministic for the same pixels.
import { deflateSync } from 'node:zlib';
import { spawnSync } from 'node:child_process';

const CRC = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();
function crc32(buf) {
  let c = 0xffffffff;
  for (let i = 0; i < buf.length; i++) c = CRC[(c ^ buf[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(td));
  return Buffer.concat([len, td, crc]);
}

export function encodePng(rgba, w, h, channels = 4) {
  const raw = Buffer.alloc((w * channels + 1) * h);
  for (let y = 0; y < h; y++) {
    raw[y * (w * channels + 1)] = 0;
    for (let x = 0; x < w * channels; x++) raw[y * (w * channels + 1) + 1 + x] = rgba[(y * w) * 4 + Math.floor(x / channels) * 4 + (x % channels)];
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = channels === 4 ? 6 : 2;
  const sig = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  return new Uint8Array(Buffer.concat([sig, chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]));
}

// `size` enlarges the picture in the encoder (fast) to size x size.
export function encodeWebp(rgba, w, h, { quality = 85, lossless = false, size = 0, method = 3 } = {}) {
  const header = Buffer.from(`P7\nWIDTH ${w}\nHEIGHT ${h}\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n`, 'ascii');
  const input = Buffer.concat([header, Buffer.from(rgba.buffer, rgba.byteOffset, w * h * 4)]);
  const args = ['-quiet', '-m', String(method), ...(size ? ['-resize', String(size), String(size)] : []), ...(lossless ? ['-lossless', '-z', '6'] : ['-q', String(quality), '-alpha_q', '100']), '-o', '-', '--', '-'];
  const r = spawnSync('cwebp', args, { input, maxBuffer: 256 * 1024 * 1024 });
  if (r.error) throw new Error(`cwebp: ${r.error.message} (Debian's webp package gives it)`);
  if (r.status !== 0) throw new Error(`cwebp failed: ${r.stderr.toString().trim()}`);
  return new Uint8Array(r.stdout);
}
