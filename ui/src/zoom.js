// Text size of the panels. The user picks a preset or automatic (0); automatic
// follows the window size.

export const PRESETS = [80, 90, 100, 115, 130, 150, 175, 200];

const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));

export function fitOf(width, height) {
  return Math.min(width / 1000, height / 640);
}

export function autoPercent(width, height) {
  const fit = fitOf(width, height);
  return Math.round(clamp(1 + (fit - 1) * 0.75, 1, 1.5) * 100);
}

// A stored value that is not a preset counts as automatic.
export function chosenScale(value) {
  return PRESETS.includes(value) ? value : 0;
}

export function effectivePercent(scale, width, height) {
  return chosenScale(scale) || autoPercent(width, height);
}

// The next preset above (dir > 0) or below (dir < 0) the effective size; stays put at either end.
export function stepScale(scale, dir, width, height) {
  const current = effectivePercent(scale, width, height);
  if (dir > 0) return PRESETS.find((p) => p > current) ?? chosenScale(scale);
  return [...PRESETS].reverse().find((p) => p < current) ?? chosenScale(scale);
}

// The style variables of the left column, the right panel and dialogs.
export function zoomVars(scale, width, height) {
  const fit = fitOf(width, height);
  const lz = clamp(1 + (fit - 1) * 0.5, 1, 1.3);
  const rz = Math.min(effectivePercent(scale, width, height) / 100, Math.max(1, (width - 66 - 330 * lz) / 460));
  const dz = clamp(Math.min(rz, (height - 40) / 560, (width - 40) / 430), 0.8, 2);
  return { "--lz": lz.toFixed(3), "--rz": rz.toFixed(3), "--dz": dz.toFixed(3) };
}

// What a key press asks for: +1, -1, "auto" or nothing.
export function keyStep(e) {
  if (!e.ctrlKey || e.altKey) return null;
  if (e.key === "+" || e.key === "=" || e.code === "NumpadAdd") return 1;
  if (e.key === "-" || e.code === "NumpadSubtract") return -1;
  if (e.key === "0" || e.code === "Numpad0") return "auto";
  return null;
}
