// The page's fonts are cut to the characters it uses: every character of its texts that the full
// Latin and Vietnamese files of a family drew must still be in the cut file of each weight, and so
// must the margin kept for names and news (Latin-1 letters, every Vietnamese letter).
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliDecompressSync } from "node:zlib";
import { describe, expect, test } from "vitest";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..");

// Code points of a WOFF2 file's cmap (formats 4 and 12).
function woff2Codepoints(buf) {
  if (buf.toString("latin1", 0, 4) !== "wOF2") throw new Error("not a WOFF2 file");
  let p = 48;
  const base128 = () => {
    let v = 0;
    for (let i = 0; i < 5; i++) {
      const b = buf[p++];
      v = v * 128 + (b & 0x7f);
      if (!(b & 0x80)) return v;
    }
    throw new Error("bad UIntBase128");
  };
  let offset = 0;
  let cmap = null;
  for (let i = 0, n = buf.readUInt16BE(12); i < n; i++) {
    const flags = buf[p++];
    const tag = flags & 0x3f;
    if (tag === 63) p += 4;
    const orig = base128();
    // glyf and loca (10, 11) are transformed unless version 3; every other table only with a non-zero version.
    const transformed = tag === 10 || tag === 11 ? flags >> 6 !== 3 : flags >> 6 !== 0;
    const length = transformed ? base128() : orig;
    if (tag === 0) cmap = { offset, length };
    offset += length;
  }
  const tables = brotliDecompressSync(buf.subarray(p, p + buf.readUInt32BE(20)));
  const t = tables.subarray(cmap.offset, cmap.offset + cmap.length);
  const cps = new Set();
  for (let i = 0, n = t.readUInt16BE(2); i < n; i++) {
    const sub = t.subarray(t.readUInt32BE(4 + i * 8 + 4));
    const format = sub.readUInt16BE(0);
    if (format === 4) {
      const segs = sub.readUInt16BE(6) / 2;
      for (let s = 0; s < segs; s++) {
        const end = sub.readUInt16BE(14 + s * 2);
        const start = sub.readUInt16BE(16 + segs * 2 + s * 2);
        const delta = sub.readInt16BE(16 + segs * 4 + s * 2);
        const rangeAt = 16 + segs * 6 + s * 2;
        const range = sub.readUInt16BE(rangeAt);
        for (let c = start; c <= end && c !== 0xffff; c++) {
          const glyph = range === 0 ? (c + delta) & 0xffff : sub.readUInt16BE(rangeAt + range + (c - start) * 2);
          if (glyph) cps.add(c);
        }
      }
    } else if (format === 12) {
      for (let g = 0, n12 = sub.readUInt32BE(12); g < n12; g++) {
        for (let c = sub.readUInt32BE(16 + g * 12); c <= sub.readUInt32BE(20 + g * 12); c++) cps.add(c);
      }
    }
  }
  return cps;
}

const pageText = [join(ui, "index.html"), ...readdirSync(join(ui, "src")).filter((f) => /\.(js|css)$/.test(f) && !f.endsWith(".test.js")).map((f) => join(ui, "src", f))]
  .map((f) => readFileSync(f, "utf8"))
  .join("");
const used = [...new Set([...pageText].map((c) => c.codePointAt(0)))];

const faces = [...readFileSync(join(ui, "src/fonts.css"), "utf8").matchAll(/font-family: "([^"]+)";[^}]*?font-weight: (\d+);[^}]*?src: ([^;]+);/g)].map(
  (m) => ({ family: m[1], weight: m[2], src: m[3] }),
);
const range = (a, b) => Array.from({ length: b - a + 1 }, (_, i) => a + i);
const margin = [...range(0x20, 0x7e), ...range(0xc0, 0xff).filter((c) => c !== 0xd7 && c !== 0xf7), ...range(0x1ea0, 0x1ef9), 0x102, 0x103, 0x110, 0x111, 0x128, 0x129, 0x168, 0x169, 0x1a0, 0x1a1, 0x1af, 0x1b0];
const hex = (cps) => cps.map((c) => "U+" + c.toString(16).toUpperCase() + " " + String.fromCodePoint(c));

describe("page fonts", () => {
  test("six faces, each one WOFF2 file", () => {
    expect(faces.map((f) => `${f.family} ${f.weight}`)).toEqual([
      "Exo 2 700", "Exo 2 800", "Be Vietnam Pro 400", "Be Vietnam Pro 500", "Be Vietnam Pro 600", "Be Vietnam Pro 700",
    ]);
    for (const f of faces) expect(f.src).toMatch(/^url\("\.\/fonts\/[a-z0-9-]+\.woff2"\) format\("woff2"\)$/);
  });

  test.each(faces)("$family $weight keeps every character the page draws with it", ({ family, weight, src }) => {
    const cut = woff2Codepoints(readFileSync(join(ui, "src", src.match(/url\("\.\/([^"]+)"\)/)[1])));
    const pkg = family.toLowerCase().replaceAll(" ", "-");
    const full = new Set();
    for (const subset of ["latin", "vietnamese"]) {
      const file = join(ui, "node_modules/@fontsource", pkg, "files", `${pkg}-${subset}-${weight}-normal.woff2`);
      for (const c of woff2Codepoints(readFileSync(file))) full.add(c);
    }
    expect(hex(used.filter((c) => full.has(c) && !cut.has(c)))).toEqual([]);
    expect(hex(margin.filter((c) => !cut.has(c)))).toEqual([]);
  });
});
