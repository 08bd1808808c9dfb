import { describe, expect, test } from "vitest";
import { autoPercent, chosenScale, keyStep, stepScale, zoomVars } from "./zoom.js";

// Window sizes whose automatic size is known: fit = min(w/1000, h/640).
const AUTO_100 = [1000, 640];
const AUTO_112 = [1160, 742.4]; // fit 1.16 → 1 + 0.16 × 0.75 = 1.12

describe("autoPercent", () => {
  test.each([
    [1000, 640, 100],
    [800, 500, 100], // never below 100
    [1160, 742.4, 112],
    [2000, 700, 107], // the height limits: fit 1.09375
    [1400, 900, 130],
    [4000, 3000, 150], // never above 150
  ])("%i × %i → %i", (w, h, want) => {
    expect(autoPercent(w, h)).toBe(want);
  });
});

describe("stepScale", () => {
  test.each([
    ["from automatic 112 up", 0, 1, AUTO_112, 115],
    ["from automatic 112 down", 0, -1, AUTO_112, 100],
    ["from automatic 100 up", 0, 1, AUTO_100, 115],
    ["from automatic 100 down", 0, -1, AUTO_100, 90],
    ["a preset up", 115, 1, AUTO_112, 130],
    ["a preset down", 115, -1, AUTO_112, 100],
    ["the top stays", 200, 1, AUTO_100, 200],
    ["the bottom stays", 80, -1, AUTO_100, 80],
    ["a stored odd value counts as automatic", 112, 1, AUTO_100, 115],
  ])("%s", (_, scale, dir, [w, h], want) => {
    expect(stepScale(scale, dir, w, h)).toBe(want);
  });
});

test.each([
  [115, 115],
  [0, 0],
  [112, 0],
  [-100, 0],
  ["115", 0],
  [undefined, 0],
])("chosenScale(%j) = %j", (v, want) => {
  expect(chosenScale(v)).toBe(want);
});

describe("zoomVars", () => {
  test.each([
    // the base window: nothing zoomed
    [0, 1000, 640, { "--lz": "1.000", "--rz": "1.000", "--dz": "1.000" }],
    // a big window zooms both columns automatically
    [0, 1400, 900, { "--lz": "1.200", "--rz": "1.300", "--dz": "1.300" }],
    // 200 % asked in a narrow window: the right panel gets only what fits, dialogs what the height allows
    [200, 1000, 640, { "--lz": "1.000", "--rz": "1.313", "--dz": "1.071" }],
    // small presets shrink the panel; dialogs keep 0.8 at least
    [80, 1000, 640, { "--lz": "1.000", "--rz": "0.800", "--dz": "0.800" }],
    // a short window limits dialogs by its height
    [150, 1600, 600, { "--lz": "1.000", "--rz": "1.500", "--dz": "1.000" }],
  ])("scale %i in %i × %i", (scale, w, h, want) => {
    expect(zoomVars(scale, w, h)).toEqual(want);
  });
});

describe("keyStep", () => {
  const key = (k, more = {}) => ({ key: k, code: "", ctrlKey: true, altKey: false, ...more });
  test.each([
    [key("+"), 1],
    [key("="), 1],
    [key("", { code: "NumpadAdd" }), 1],
    [key("-"), -1],
    [key("", { code: "NumpadSubtract" }), -1],
    [key("0"), "auto"],
    [key("Insert", { code: "Numpad0" }), "auto"],
    [key("+", { ctrlKey: false }), null],
    [key("+", { altKey: true }), null],
    [key("9"), null],
  ])("%j", (e, want) => {
    expect(keyStep(e)).toBe(want);
  });
});
