import { describe, expect, test } from "vitest";
import { readParams } from "./params.js";

describe("readParams", () => {
  test.each([
    ["#k=3fa9c0&lang=vi", { key: "3fa9c0", lang: "vi", locale: "vi-VN" }],
    ["#k=3fa9c0&lang=en", { key: "3fa9c0", lang: "en", locale: "en-GB" }],
    ["#lang=en&k=3fa9c0", { key: "3fa9c0", lang: "en", locale: "en-GB" }],
    // only the exact "en" selects English
    ["#k=3fa9c0&lang=EN", { key: "3fa9c0", lang: "vi", locale: "vi-VN" }],
    ["#k=3fa9c0&lang=fr", { key: "3fa9c0", lang: "vi", locale: "vi-VN" }],
    ["#k=3fa9c0", { key: "3fa9c0", lang: "vi", locale: "vi-VN" }],
    // no key: demonstration mode
    ["#lang=en", { key: "", lang: "en", locale: "en-GB" }],
    ["#k=&lang=vi", { key: "", lang: "vi", locale: "vi-VN" }],
    ["", { key: "", lang: "vi", locale: "vi-VN" }],
    [undefined, { key: "", lang: "vi", locale: "vi-VN" }],
    // values are query-string decoded
    ["#k=a%2Fb%3D&lang=en", { key: "a/b=", lang: "en", locale: "en-GB" }],
  ])("%s", (hash, want) => {
    expect(readParams(hash)).toEqual(want);
  });
});
