// The Content-Security-Policy the program sends with a page: its base policy, with scripts
// allowed from the app's origin and, inline, only by digest. Pages shown in a stage window
// (the stage page and the pet pages in its frames) get the stage's widening on top.
import crypto from 'node:crypto';

export const BASE_POLICY =
  "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'";

// What the stage windows add to every response: WebAssembly for the mesh decoder, blob: for
// models, pictures and sounds made in the page.
const STAGE_WIDENING = [
  ['script-src', "'wasm-unsafe-eval'"],
  ['connect-src', 'blob:'],
  ['img-src', 'blob:'],
  ['media-src', 'blob:'],
];

// Digests ('sha256-...' sources) of the inline scripts of an HTML text, in order.
export function inlineScriptDigests(html) {
  const out = [];
  for (const m of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi)) {
    if (/\bsrc\s*=/i.test(m[1])) continue;
    out.push(`'sha256-${crypto.createHash('sha256').update(m[2], 'utf8').digest('base64')}'`);
  }
  return out;
}

function parse(policy) {
  return policy
    .split(';')
    .map((part) => part.trim().split(/\s+/).filter(Boolean))
    .filter((words) => words.length > 0)
    .map(([name, ...sources]) => ({ name: name.toLowerCase(), sources }));
}

function widen(directives) {
  const fallback = directives.find((d) => d.name === 'default-src');
  for (const [name, source] of STAGE_WIDENING) {
    let d = directives.find((x) => x.name === name);
    if (!d) {
      if (!fallback) continue;
      d = { name, sources: [...fallback.sources] };
      directives.push(d);
    }
    d.sources = d.sources.filter((s) => s !== "'none'");
    if (!d.sources.some((s) => s.toLowerCase() === source.toLowerCase())) d.sources.push(source);
  }
  return directives;
}

// styleNonce: the nonce the program gives the page's own style elements; with it, as in the
// program, styles a script makes (style attributes, made style elements) are refused.
export function policyFor(html, { stage = false, styleNonce = '' } = {}) {
  const directives = parse(BASE_POLICY);
  directives.push({ name: 'script-src', sources: ["'self'", ...inlineScriptDigests(html)] });
  if (styleNonce) directives.find((d) => d.name === 'style-src').sources.push(`'nonce-${styleNonce}'`);
  if (stage) widen(directives);
  return directives.map((d) => [d.name, ...d.sources].join(' ')).join('; ');
}
