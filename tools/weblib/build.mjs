#!/usr/bin/env node
// Builds the pet pages' generated web files into a web root of the build tree:
//
//   node tools/weblib/build.mjs --out DIR
//
// DIR/3d/lib/three.module.js       three.js, as the npm package ships it
// DIR/3d/lib/three-gltf-loader.js  its glTF loader with the one geometry helper it uses folded
//                                  in, importing three through "./three.module.js"
// DIR/3d/lib/meshopt_decoder.mjs   the mesh decoder, as the npm package ships it
// DIR/3d/<id>/index.html           the walker page, one identical copy per pack walker (the
//                                  pack cats, the panther, the horse and the lion load their own
//                                  page script)
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { WALKERS } from '../models/lib/breeds.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);

// The built-in cat has a page of her own; every other walking pet wears the shared page.
export const PAGE_WALKERS = WALKERS.filter((id) => id !== 'cat-biscuit');

function packageFile(pkg, rel) {
  // Some packages export no package.json: climb from the main file to the package folder.
  let root = dirname(require.resolve(pkg));
  while (!existsSync(join(root, 'package.json'))) root = dirname(root);
  return readFileSync(join(root, rel), 'utf8');
}

// The body of a top-level `function name(` in a source text, by brace matching.
function functionText(source, name) {
  const start = source.indexOf(`function ${name}(`);
  if (start < 0) throw new Error(`no function ${name}`);
  let depth = 0;
  for (let i = source.indexOf('{', start); i < source.length; i++) {
    if (source[i] === '{') depth++;
    else if (source[i] === '}' && --depth === 0) return source.slice(start, i + 1);
  }
  throw new Error(`unterminated function ${name}`);
}

export function gltfLoaderText() {
  const loader = packageFile('three', 'examples/jsm/loaders/GLTFLoader.js');
  const utils = packageFile('three', 'examples/jsm/utils/BufferGeometryUtils.js');
  const helperImport = "import { toTrianglesDrawMode } from '../utils/BufferGeometryUtils.js';";
  if (!loader.includes(helperImport)) throw new Error('the glTF loader no longer imports its helper this way');
  const helper = functionText(utils, 'toTrianglesDrawMode');
  // The helper reads these three.js names: the loader's import list gains those it lacks.
  const head = loader.slice(0, loader.indexOf("} from 'three';"));
  const missing = ['TrianglesDrawMode', 'TriangleFanDrawMode', 'TriangleStripDrawMode'].filter(
    (name) => helper.includes(name) && !new RegExp(`\\b${name},`).test(head),
  );
  let out = loader
    .replace(helperImport, '')
    .replace(/,?\s*\} from 'three';/, `${missing.map((n) => `,\n\t${n}`).join('')}\n} from './three.module.js';`);
  if (out.includes("from 'three'")) throw new Error('the glTF loader imports three twice');
  out += `\n// From three's geometry utilities: the one helper the loader uses.\n${helper}\n`;
  return out;
}

// Walkers with a page script of their own beside the shared one: the pack cats share one.
export const OWN_PAGES = Object.freeze({ 'horse-g10': 'walker-horse.js', 'lion-c2': 'walker-lion.js', 'cat-panther': 'panther.js' });

function ownPage(id) {
  if (typeof id !== 'string') return null;
  if (Object.prototype.hasOwnProperty.call(OWN_PAGES, id)) return OWN_PAGES[id];
  return id.startsWith('cat-') ? 'cat.js' : null;
}

export function pageText(id) {
  const page = readFileSync(join(here, 'walker.html'), 'utf8');
  const own = ownPage(id);
  if (!own) return page;
  const shared = '<script type="module" src="../walker.js"></script>';
  if (!page.includes(shared)) throw new Error('the walker page no longer loads walker.js this way');
  return page.replace(shared, `<script type="module" src="../${own}"></script>`);
}

export function build(out) {
  const put = (rel, text) => {
    const p = join(out, rel);
    mkdirSync(dirname(p), { recursive: true });
    writeFileSync(p, text);
  };
  put('3d/lib/three.module.js', packageFile('three', 'build/three.module.js'));
  put('3d/lib/three-gltf-loader.js', gltfLoaderText());
  put('3d/lib/meshopt_decoder.mjs', packageFile('meshoptimizer', 'meshopt_decoder.mjs'));
  for (const id of PAGE_WALKERS) put(`3d/${id}/index.html`, pageText(id));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const i = process.argv.indexOf('--out');
  if (i < 0 || !process.argv[i + 1]) {
    console.error('usage: build.mjs --out DIR');
    process.exit(2);
  }
  build(process.argv[i + 1]);
}
