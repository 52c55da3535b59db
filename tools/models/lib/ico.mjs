// Icon files (.ico) of several sizes, each a 32-bit BGRA bitmap with its all-clear mask, the form
// every reader of the format takes.
export function encodeIco(images) {
  const dir = Buffer.alloc(6 + 16 * images.length);
  dir.writeUInt16LE(0, 0);
  dir.writeUInt16LE(1, 2); // an icon, not a cursor
  dir.writeUInt16LE(images.length, 4);
  const bodies = [];
  let offset = dir.length;
  images.forEach(({ size, rgba }, i) => {
    if (size < 1 || size > 256 || rgba.length !== size * size * 4) throw new Error(`ico: bad ${size} px picture`);
    const maskRow = Math.ceil(size / 32) * 4;
    const body = Buffer.alloc(40 + size * size * 4 + maskRow * size);
    body.writeUInt32LE(40, 0);
    body.writeInt32LE(size, 4);
    body.writeInt32LE(size * 2, 8); // colour rows then mask rows
    body.writeUInt16LE(1, 12);
    body.writeUInt16LE(32, 14);
    body.writeUInt32LE(size * size * 4 + maskRow * size, 20);
    for (let y = 0; y < size; y++)
      for (let x = 0; x < size; x++) {
        const from = (y * size + x) * 4;
        const to = 40 + ((size - 1 - y) * size + x) * 4; // rows bottom-up
        body[to] = rgba[from + 2];
        body[to + 1] = rgba[from + 1];
        body[to + 2] = rgba[from];
        body[to + 3] = rgba[from + 3];
      }
    const e = 6 + 16 * i;
    dir[e] = size === 256 ? 0 : size;
    dir[e + 1] = size === 256 ? 0 : size;
    dir.writeUInt16LE(1, e + 4);
    dir.writeUInt16LE(32, e + 6);
    dir.writeUInt32LE(body.length, e + 8);
    dir.writeUInt32LE(offset, e + 12);
    offset += body.length;
    bodies.push(body);
  });
  return new Uint8Array(Buffer.concat([dir, ...bodies]));
}
