import { describe, expect, test, vi } from "vitest";
import { createPrefs, prefsFrom } from "./auto-prefs.js";

const EMPTY = { collapsed: [], picks: {}, values: {}, pins: [], hideLocked: false, logOpen: false, histClosed: false, presets: [], boardClosed: false };

describe("preferences", () => {
  test.each([
    ["nothing", undefined, EMPTY],
    ["a failed read's empty record", {}, EMPTY],
    [
      "wrong types are dropped",
      { pins: ["a", 3], picks: { x: "no", y: ["k"] }, values: { y: { k: { p: "1", q: 2 } } }, presets: [{ name: "P", kinds: ["k", null] }, { kinds: [] }], logOpen: 1 },
      { ...EMPTY, pins: ["a"], picks: { x: [], y: ["k"] }, values: { y: { k: { p: "1" } } }, presets: [{ name: "P", kinds: ["k"] }] },
    ],
  ])("%s", (_, raw, want) => {
    expect(prefsFrom(raw)).toEqual(want);
  });

  test("changes are sent whole, once, 400 ms after the last one", async () => {
    vi.useFakeTimers();
    try {
      const post = vi.fn(async () => ({ ok: true }));
      const api = { get: async () => ({ ok: true, prefs: { pins: ["quests"] } }), post };
      const prefs = createPrefs({ api });
      await prefs.load();
      prefs.change((p) => p.pins.push("chores"));
      vi.advanceTimersByTime(399);
      prefs.change((p) => (p.logOpen = true));
      vi.advanceTimersByTime(399);
      expect(post).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(post).toHaveBeenCalledTimes(1);
      expect(post.mock.calls[0]).toEqual(["/api/auto/prefs", { ...EMPTY, pins: ["quests", "chores"], logOpen: true }]);
    } finally {
      vi.useRealTimers();
    }
  });

  test("a change made before the stored record arrives is not overwritten", async () => {
    let answer;
    const api = { get: () => new Promise((r) => (answer = r)), post: async () => ({ ok: true }) };
    const prefs = createPrefs({ api, timers: { setTimeout: () => 1, clearTimeout: () => {} } });
    const loading = prefs.load();
    prefs.change((p) => p.pins.push("mine"));
    answer({ ok: true, prefs: { pins: ["stored"] } });
    await loading;
    expect(prefs.get().pins).toEqual(["mine"]);
  });
});
