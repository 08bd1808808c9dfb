// Contrast of small text, measured in the page. axe-core cannot tell the background of text drawn
// over gradients (the whole page lies on one) and leaves such text unchecked; this check composes
// the background from the element's ancestors, taking every colour stop of a gradient as a possible
// background, and reports text whose worst case is below 4.5:1 (3:1 for large text).
// Text over a picture is skipped; disabled controls need no contrast.
export function lowContrastText() {
  const parse = (s) => {
    const m = s.match(/rgba?\(([^)]*)\)/);
    if (!m) return null;
    const [r, g, b, a = 1] = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
    return [r, g, b, a];
  };
  const over = (top, under) => {
    const a = top[3];
    return [0, 1, 2].map((i) => top[i] * a + under[i] * (1 - a)).concat(1);
  };
  const lum = (c) => {
    const [r, g, b] = c.slice(0, 3).map((v) => {
      v /= 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const ratio = (x, y) => {
    const [a, b] = [lum(x), lum(y)].sort((p, q) => q - p);
    return (a + 0.05) / (b + 0.05);
  };
  const hex = (c) => "#" + c.slice(0, 3).map((v) => Math.round(v).toString(16).padStart(2, "0")).join("");
  const name = (el) => el.tagName.toLowerCase() + (el.id ? "#" + el.id : "") + [...el.classList].map((c) => "." + c).join("");

  const found = [];
  for (const el of document.body.querySelectorAll("*")) {
    const text = [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.data).join("").trim();
    if (!text || el.getClientRects().length === 0 || el.closest(":disabled, [aria-disabled='true']")) continue;
    const style = getComputedStyle(el);
    if (style.visibility !== "visible" || /^(option|script|style|title)$/i.test(el.tagName)) continue;
    // The ancestors down to the first opaque background, and the opacity they apply.
    const layers = [];
    let opacity = 1;
    let picture = false;
    for (let a = el; a; a = a.parentElement) {
      const s = getComputedStyle(a);
      opacity *= Number(s.opacity);
      if (/url\(/.test(s.backgroundImage)) picture = true;
      const color = parse(s.backgroundColor) ?? [0, 0, 0, 0];
      const stops = s.backgroundImage === "none" ? [] : (s.backgroundImage.match(/rgba?\([^)]*\)/g) ?? []).map(parse);
      layers.push({ color, stops });
      if (color[3] === 1) break;
    }
    if (picture) continue;
    let backs = [[0, 0, 0, 1]];
    for (const { color, stops } of layers.reverse()) {
      const base = backs.map((b) => over(color, b));
      backs = stops.length ? base.flatMap((b) => stops.map((s) => over(s, b))) : base;
      if (backs.length > 64) backs = [...backs].sort((p, q) => lum(p) - lum(q)).filter((_, i, all) => i % Math.ceil(all.length / 64) === 0 || i === all.length - 1);
    }
    const fg = parse(style.color);
    fg[3] *= opacity;
    const size = parseFloat(style.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(style.fontWeight) >= 700);
    const need = large ? 3 : 4.5;
    let worst = null;
    for (const b of backs) {
      const r = ratio(over(fg, b), b);
      if (!worst || r < worst.r) worst = { r, b };
    }
    if (worst && worst.r < need) {
      found.push(`${name(el)} "${text.slice(0, 40)}": ${worst.r.toFixed(2)}:1 (${hex(fg)} on ${hex(worst.b)}, ${size}px)`);
    }
  }
  return found;
}
