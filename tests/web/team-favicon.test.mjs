// The program's icon file as the model tools write it: three sizes of 32-bit colour, each a
// round face with clear corners.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { encodeIco } from '../../tools/models/lib/ico.mjs';
import { modelsOutput } from './models-output.mjs';

// Directory entries and, per entry, a pixel reader (x, y from the top left) -> [r, g, b, a].
function readIco(bytes) {
  const b = Buffer.from(bytes);
  assert.deepEqual([b.readUInt16LE(0), b.readUInt16LE(2)], [0, 1], 'an icon file');
  const entries = [];
  for (let i = 0; i < b.readUInt16LE(4); i++) {
    const e = 6 + 16 * i;
    const size = b[e] || 256;
    const [bytesIn, offset] = [b.readUInt32LE(e + 8), b.readUInt32LE(e + 12)];
    assert.equal(b[e + 1] || 256, size);
    assert.equal(b.readUInt16LE(e + 6), 32, 'bits per pixel in the entry');
    assert.ok(offset + bytesIn <= b.length, 'the picture lies inside the file');
    const dib = b.subarray(offset, offset + bytesIn);
    assert.deepEqual([dib.readUInt32LE(0), dib.readInt32LE(4), dib.readInt32LE(8), dib.readUInt16LE(14), dib.readUInt32LE(16)], [40, size, size * 2, 32, 0]);
    assert.equal(bytesIn, 40 + size * size * 4 + Math.ceil(size / 32) * 4 * size, 'colour and mask rows');
    const pixel = (x, y) => {
      const o = 40 + ((size - 1 - y) * size + x) * 4;
      return [dib[o + 2], dib[o + 1], dib[o], dib[o + 3]];
    };
    entries.push({ size, pixel });
  }
  return entries;
}

test('the icon writer keeps colours, rows and sizes', () => {
  // A 2 x 2 picture: red, green on top; blue, clear below.
  const rgba = Uint8Array.from([255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0]);
  const [e] = readIco(encodeIco([{ size: 2, rgba }]));
  assert.deepEqual([e.pixel(0, 0), e.pixel(1, 0), e.pixel(0, 1), e.pixel(1, 1)], [[255, 0, 0, 255], [0, 255, 0, 255], [0, 0, 255, 255], [0, 0, 0, 0]]);
  assert.throws(() => encodeIco([{ size: 2, rgba: new Uint8Array(4) }]), /bad 2 px/);
});

test('favicon.ico: 16, 32 and 48 pixels, a round face on clear corners', async () => {
  const out = await modelsOutput();
  const entries = readIco(readFileSync(join(out, 'web', 'favicon.ico')));
  assert.deepEqual(entries.map((e) => e.size), [16, 32, 48]);
  for (const { size, pixel } of entries) {
    for (const [x, y] of [[0, 0], [size - 1, 0], [0, size - 1], [size - 1, size - 1]]) assert.equal(pixel(x, y)[3], 0, `${size}: corner ${x},${y}`);
    const mid = pixel(size >> 1, size >> 1);
    assert.equal(mid[3], 255, `${size}: the middle is drawn`);
    // Not one flat colour: a face.
    const colours = new Set();
    for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) if (pixel(x, y)[3] === 255) colours.add(pixel(x, y).slice(0, 3).join());
    assert.ok(colours.size > 20, `${size}: ${colours.size} colours`);
  }
});
