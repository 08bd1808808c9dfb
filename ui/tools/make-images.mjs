// Draws the page's logo and hero background into src/assets as WebP.
// Only Node's built-in modules; the pictures are encoded by `cwebp` (Debian's webp)
// from a raw picture this script writes. Run again after changing the drawing:
//   node tools/make-images.mjs   (scripts/make-page-assets.sh runs it)
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";

const here = dirname(fileURLToPath(import.meta.url));
const out = join(here, "..", "src", "assets");

// ---- small maths --------------------------------------------------------------

const clamp = (x, a, b) => Math.min(b, Math.max(a, x));
const mix = (a, b, t) => a + (b - a) * t;
const smooth = (a, b, x) => {
  const t = clamp((x - a) / (b - a), 0, 1);
  return t * t * (3 - 2 * t);
};
const mixRGB = (a, b, t) => [mix(a[0], b[0], t), mix(a[1], b[1], t), mix(a[2], b[2], t)];
const hex = (h) => [parseInt(h.slice(1, 3), 16), parseInt(h.slice(3, 5), 16), parseInt(h.slice(5, 7), 16)];

// Deterministic noise, so the same script always draws the same pictures.
function hash(n) {
  const s = Math.sin(n * 127.1 + 311.7) * 43758.5453;
  return s - Math.floor(s);
}
function noise1(x) {
  const i = Math.floor(x);
  const f = x - i;
  const u = f * f * (3 - 2 * f);
  return mix(hash(i), hash(i + 1), u);
}
function ridge(x, seed, octaves = 6) {
  let v = 0;
  let amp = 0.5;
  let freq = 1;
  for (let o = 0; o < octaves; o++) {
    v += amp * noise1(x * freq + seed * 57.3 + o * 13.1);
    amp *= 0.5;
    freq *= 2.1;
  }
  return v;
}

// Signed distance to a convex or concave polygon (negative inside).
function polyDist(px, py, pts) {
  let d = Infinity;
  let inside = false;
  for (let i = 0, j = pts.length - 1; i < pts.length; j = i++) {
    const [xi, yi] = pts[i];
    const [xj, yj] = pts[j];
    const ex = xj - xi;
    const ey = yj - yi;
    const wx = px - xi;
    const wy = py - yi;
    const t = clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0, 1);
    const dx = wx - ex * t;
    const dy = wy - ey * t;
    d = Math.min(d, Math.hypot(dx, dy));
    if (yi > py !== yj > py && px < ((xj - xi) * (py - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside ? -d : d;
}

// ---- PNG ----------------------------------------------------------------------

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([len, body, crc]);
}
function encodePNG(width, height, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (width * 4 + 1)] = 0;
    rgba.copy(raw, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

// ---- logo: a gold crest with a K ----------------------------------------------

function drawLogo(size) {
  const img = Buffer.alloc(size * size * 4);
  const c = size / 2;
  const R = size * 0.44;
  const hexagon = (r) =>
    Array.from({ length: 6 }, (_, i) => {
      const a = -Math.PI / 2 + (i * Math.PI) / 3;
      return [c + r * Math.cos(a), c + r * Math.sin(a)];
    });
  const outer = hexagon(R);
  const inner = hexagon(R * 0.8);
  const s = size / 256;
  const P = (pts) => pts.map(([x, y]) => [x * s, y * s]);
  // The K: a stem and two arms, cut like a blade.
  const stem = P([[92, 70], [116, 62], [116, 194], [92, 186]]);
  const armUp = P([[120, 132], [160, 68], [184, 68], [140, 140]]);
  const armDown = P([[126, 124], [146, 116], [186, 188], [160, 188]]);
  const gold1 = hex("#ffe29a");
  const gold2 = hex("#f5a623");
  const gold3 = hex("#b4620f");
  const ink1 = hex("#1b1236");
  const ink2 = hex("#0a0a1c");
  const SS = 4;
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < SS; sy++) {
        for (let sx = 0; sx < SS; sx++) {
          const px = x + (sx + 0.5) / SS;
          const py = y + (sy + 0.5) / SS;
          const t = (py - (c - R)) / (2 * R);
          let col = null;
          let alpha = 0;
          const dOuter = polyDist(px, py, outer);
          if (dOuter < 0) {
            // gold rim with a bevel light from the top left
            const light = clamp(0.55 - ((px - c) + (py - c)) / (2.4 * R), 0, 1);
            col = mixRGB(mixRGB(gold3, gold2, light), gold1, Math.pow(light, 3));
            alpha = 1;
            const dInner = polyDist(px, py, inner);
            if (dInner < 0) {
              const glow = Math.exp(-((px - c) ** 2 + (py - c * 0.8) ** 2) / (2 * (R * 0.5) ** 2));
              col = mixRGB(ink2, ink1, clamp(1 - t + glow * 0.6, 0, 1));
              col = mixRGB(col, hex("#5b2d8c"), glow * 0.35);
              const dk = Math.min(polyDist(px, py, stem), polyDist(px, py, armUp), polyDist(px, py, armDown));
              if (dk < 0) {
                const kt = clamp((py - 60 * s) / (140 * s), 0, 1);
                col = mixRGB(gold1, gold2, kt);
                if (dk > -2.2 * s) col = mixRGB(col, gold3, 0.55);
              } else if (dk < 8 * s) {
                col = mixRGB(col, gold2, 0.22 * (1 - dk / (8 * s)));
              }
            } else if (dInner < 2.5 * s) {
              col = mixRGB(col, hex("#3b1d06"), 0.6);
            }
          } else if (dOuter < 14 * s) {
            // soft outer glow
            col = gold2;
            alpha = 0.35 * Math.pow(1 - dOuter / (14 * s), 2);
          }
          if (col) {
            r += col[0] * alpha;
            g += col[1] * alpha;
            b += col[2] * alpha;
            a += alpha;
          }
        }
      }
      const n = SS * SS;
      const i = (y * size + x) * 4;
      const A = a / n;
      img[i] = A > 0 ? Math.round(r / a) : 0;
      img[i + 1] = A > 0 ? Math.round(g / a) : 0;
      img[i + 2] = A > 0 ? Math.round(b / a) : 0;
      img[i + 3] = Math.round(A * 255);
    }
  }
  return encodePNG(size, size, img);
}

// ---- hero: dusk over mountains with a keep on a far peak ----------------------

function drawHero(W, H) {
  const rgb = Buffer.alloc(W * H * 3);
  const sky = [
    [0.0, hex("#070a1c")],
    [0.18, hex("#161137")],
    [0.32, hex("#3a1d5a")],
    [0.42, hex("#8a3a62")],
    [0.49, hex("#e0854a")],
    [0.53, hex("#ffc676")],
  ];
  const skyAt = (t) => {
    for (let i = 1; i < sky.length; i++) {
      if (t <= sky[i][0]) return mixRGB(sky[i - 1][1], sky[i][1], (t - sky[i - 1][0]) / (sky[i][0] - sky[i - 1][0]));
    }
    return sky[sky.length - 1][1];
  };
  const sunX = W * 0.64;
  const sunY = H * 0.5;
  const layers = [
    { base: 0.56, amp: 0.12, scale: 2.2, seed: 1, col: hex("#5a3266"), haze: 0.55 },
    { base: 0.63, amp: 0.12, scale: 3.1, seed: 2, col: hex("#2e1a44"), haze: 0.3 },
    { base: 0.72, amp: 0.1, scale: 4.3, seed: 3, col: hex("#171029"), haze: 0.15 },
    { base: 0.83, amp: 0.09, scale: 5.6, seed: 4, col: hex("#0b0a17"), haze: 0.04 },
  ];
  const heights = layers.map((l) =>
    Float64Array.from({ length: W }, (_, x) => H * (l.base - l.amp * ridge((x / W) * l.scale, l.seed))),
  );
  // a keep with towers on the second layer's highest point near the right
  let peakX = 0;
  for (let x = Math.floor(W * 0.55); x < W * 0.85; x++) if (heights[1][x] < heights[1][peakX] || peakX === 0) peakX = x;
  const peakY = heights[1][peakX];
  const u = W / 720;
  const keep = [
    [[-34, 0], [-34, -40], [-26, -40], [-26, -70], [-18, -84], [-10, -70], [-10, -44], [6, -44], [6, -96], [14, -116], [22, -96], [22, -50], [34, -50], [34, 0]],
  ].map((pts) => pts.map(([x, y]) => [peakX + x * u, peakY + 6 * u + y * u]));
  const bottom = hex("#0b0f1a");
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const t = y / H;
      let col = skyAt(t);
      // sun glow
      const d = Math.hypot(x - sunX, (y - sunY) * 1.4);
      col = mixRGB(col, hex("#ffd79a"), 0.85 * Math.exp(-(d * d) / (2 * (W * 0.09) ** 2)));
      col = mixRGB(col, hex("#ff9a52"), 0.35 * Math.exp(-(d * d) / (2 * (W * 0.35) ** 2)));
      // stars in the upper sky
      if (t < 0.45) {
        const cell = 9;
        const cx = Math.floor(x / cell);
        const cy = Math.floor(y / cell);
        const hN = hash(cx * 91.7 + cy * 17.3);
        if (hN > 0.93) {
          const sx = cx * cell + hash(cx * 3.1 + cy * 7.7) * cell;
          const sy = cy * cell + hash(cx * 5.3 + cy * 1.9) * cell;
          const sd = Math.hypot(x - sx, y - sy);
          const bright = (hN - 0.93) / 0.07;
          const k = clamp(1 - sd / (0.8 + bright * 1.6), 0, 1) * (1 - t / 0.45);
          col = mixRGB(col, hex("#fff6e0"), k * (0.4 + 0.6 * bright));
        }
      }
      // mountain layers, far to near, with haze toward the glow
      for (let li = 0; li < layers.length; li++) {
        const l = layers[li];
        const top = heights[li][x];
        const inKeep = li === 1 && polyDist(x + 0.5, y + 0.5, keep[0]) < 0;
        if (y >= top || inKeep) {
          const below = Math.max(0, y - top);
          const depth = clamp(below / (H * 0.25), 0, 1);
          let c = mixRGB(l.col, skyAt(0.5), l.haze * (1 - depth));
          // rim light on ridges facing the sun
          const rim = inKeep ? 0 : Math.exp(-below / (2.5 * u)) * Math.exp(-Math.abs(x - sunX) / (W * 0.5));
          c = mixRGB(c, hex("#ffb070"), 0.5 * rim * (1 - li * 0.2));
          col = c;
        }
      }
      // lit windows of the keep
      const wx = x - peakX;
      const wy = y - peakY;
      if ((Math.abs(wx - 14 * u) < 1.6 * u && Math.abs(wy + 70 * u) < 3 * u) || (Math.abs(wx + 18 * u) < 1.4 * u && Math.abs(wy + 58 * u) < 2.5 * u)) {
        col = hex("#ffd27a");
      }
      // low mist and the fade into the page below
      const mist = Math.exp(-(((t - 0.7) / 0.06) ** 2)) * (0.35 + 0.25 * noise1(x / 60 + t * 8));
      col = mixRGB(col, hex("#6c4a7e"), mist * 0.35);
      col = mixRGB(col, bottom, smooth(0.78, 1.0, t));
      const i = (y * W + x) * 3;
      rgb[i] = Math.round(clamp(col[0], 0, 255));
      rgb[i + 1] = Math.round(clamp(col[1], 0, 255));
      rgb[i + 2] = Math.round(clamp(col[2], 0, 255));
    }
  }
  return rgb;
}

function cwebp(args) {
  const r = spawnSync("cwebp", ["-quiet", "-metadata", "none", ...args], { stdio: "inherit" });
  if (r.status !== 0) throw new Error("cwebp failed; install webp");
}

const W = 720;
const H = 1280;
const tmp = mkdtempSync(join(tmpdir(), "klmr-images-"));
try {
  // The logo is drawn at 256 px and shown at 64 CSS px: 128 px keeps it sharp at a device pixel ratio of 2.
  const png = join(tmp, "logo.png");
  writeFileSync(png, drawLogo(256));
  cwebp(["-resize", "128", "128", "-q", "90", "-alpha_q", "100", "-m", "6", png, "-o", join(out, "logo.webp")]);
  // The hero covers the 330 px column at full window height under a dark gradient.
  const ppm = join(tmp, "hero.ppm");
  writeFileSync(ppm, Buffer.concat([Buffer.from(`P6\n${W} ${H}\n255\n`, "ascii"), drawHero(W, H)]));
  cwebp(["-q", "80", "-m", "6", "-sharp_yuv", ppm, "-o", join(out, "hero.webp")]);
} finally {
  rmSync(tmp, { recursive: true, force: true });
}
