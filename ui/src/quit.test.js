import { describe, expect, it } from "vitest";
import { QUIT_DONE, quitOutcome, quitShown } from "./quit.js";
import { UNREACHABLE } from "./api.js";
import { compile, translateWith } from "./i18n.js";
import { DICTIONARY } from "./i18n-dict.js";

describe("quitShown", () => {
  it.each([
    ["page in the browser", { browser: true }, true],
    ["page in the window", { browser: false }, false],
    ["a launcher that does not say", {}, false],
    ["not a flag", { browser: "true" }, false],
    ["no state yet", null, false],
  ])("%s", (_, state, want) => {
    expect(quitShown(state)).toBe(want);
  });
});

describe("quitOutcome", () => {
  it.each([
    ["accepted", { ok: true }, true, QUIT_DONE],
    ["gone before it answered", { ok: false, error: UNREACHABLE }, true, QUIT_DONE],
    ["refused", { ok: false, error: "Launcher không chạy trong trình duyệt" }, false, "Launcher không chạy trong trình duyệt"],
    ["refused without a reason", { ok: false }, false, UNREACHABLE],
  ])("%s", (_, reply, done, text) => {
    expect(quitOutcome(reply)).toEqual({ done, text });
  });
});

describe("quit texts in English", () => {
  const table = compile(DICTIONARY);
  it.each([
    ["Thoát launcher", "Quit launcher"],
    [QUIT_DONE, "The launcher has quit; you can close this page"],
    ["Launcher không chạy trong trình duyệt", "The launcher is not running in a browser"],
  ])("%s", (vi, en) => {
    expect(translateWith(table, vi)).toBe(en);
  });
});
