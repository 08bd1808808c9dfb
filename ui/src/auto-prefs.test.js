import { describe, expect, test, vi } from "vitest";
import { PREFS_RETRY_MS, createPrefs, mergePrefs, prefsFrom } from "./auto-prefs.js";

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

  // The stored record of the fixtures below: a player's work that a save must never wipe.
  const STORED = {
    pins: ["stored"],
    presets: [{ name: "Daily", kinds: ["chores"] }],
    picks: { acc: ["quests"] },
    values: { acc: { boss_line: { line: "3" } } },
    logOpen: true,
  };

  test("a change made before the stored record arrives is merged into it, then saved", async () => {
    vi.useFakeTimers();
    try {
      let answer;
      const post = vi.fn(async () => ({ ok: true }));
      const api = { get: () => new Promise((r) => (answer = r)), post };
      const prefs = createPrefs({ api });
      const loading = prefs.load();
      prefs.change((p) => p.pins.push("mine"));
      prefs.change((p) => (p.presets = [...p.presets, { name: "Mine", kinds: ["pick"] }]));
      prefs.change((p) => ((p.values.acc ??= {}).boss_line = { mode: "fast" }));
      vi.advanceTimersByTime(5000);
      expect(post).not.toHaveBeenCalled(); // nothing to merge into yet
      answer({ ok: true, prefs: STORED });
      await loading;
      const want = {
        ...EMPTY,
        ...STORED,
        pins: ["stored", "mine"],
        presets: [...STORED.presets, { name: "Mine", kinds: ["pick"] }],
        values: { acc: { boss_line: { line: "3", mode: "fast" } } },
      };
      expect(prefs.get()).toEqual(want);
      vi.advanceTimersByTime(400);
      expect(post.mock.calls).toEqual([["/api/auto/prefs", want]]);
    } finally {
      vi.useRealTimers();
    }
  });

  test("a failed read is retried and nothing is saved until one succeeds", async () => {
    vi.useFakeTimers();
    try {
      const replies = [{ ok: false, error: "Launcher không phản hồi" }, { ok: false, error: "x" }, { ok: true, prefs: STORED }];
      const get = vi.fn(async () => replies.shift());
      const post = vi.fn(async () => ({ ok: true }));
      const prefs = createPrefs({ api: { get, post } });
      let done = false;
      prefs.load().then(() => (done = true));
      await vi.advanceTimersByTimeAsync(0);
      prefs.change((p) => (p.hideLocked = true));
      await vi.advanceTimersByTimeAsync(500);
      expect(post).not.toHaveBeenCalled();
      expect(done).toBe(false);
      await vi.advanceTimersByTimeAsync(PREFS_RETRY_MS[0] + PREFS_RETRY_MS[1]);
      expect(get).toHaveBeenCalledTimes(3);
      expect(done).toBe(true);
      await vi.advanceTimersByTimeAsync(400);
      expect(post.mock.calls).toEqual([["/api/auto/prefs", { ...EMPTY, ...STORED, hideLocked: true }]]);
    } finally {
      vi.useRealTimers();
    }
  });

  // Changes made on an empty record (before the read), applied to the stored one.
  test.each([
    ["an unpin removes only that pin", (p) => (p.pins = p.pins.filter((k) => k !== "x")), { pins: ["x", "y"] }, { pins: ["x", "y"] }],
    ["a toggle sets the value the player saw it take", (p) => (p.boardClosed = !p.boardClosed), { boardClosed: true }, { boardClosed: true }],
    ["a preset saved under a stored name replaces it in place", (p) => (p.presets = [{ name: "A", kinds: ["z"] }]), { presets: [{ name: "A", kinds: ["a"] }, { name: "B", kinds: ["b"] }] }, { presets: [{ name: "A", kinds: ["z"] }, { name: "B", kinds: ["b"] }] }],
    ["picks of one account leave the others", (p) => (p.picks.me = ["k"]), { picks: { other: ["o"], me: ["old"] } }, { picks: { other: ["o"], me: ["k"] } }],
    ["a value of one key leaves the account's other keys and kinds", (p) => (p.values.me = { boss: { a: "2" } }), { values: { me: { boss: { a: "1", b: "1" }, herb: { c: "1" } } } }, { values: { me: { boss: { a: "2", b: "1" }, herb: { c: "1" } } } }],
  ])("merge: %s", (_, fn, stored, want) => {
    const mine = prefsFrom({});
    fn(mine);
    expect(mergePrefs(prefsFrom({}), mine, prefsFrom(stored))).toEqual({ ...EMPTY, ...want });
  });
});
