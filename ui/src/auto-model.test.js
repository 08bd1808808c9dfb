import { describe, expect, test } from "vitest";
import {
  boardModel,
  characterOption,
  characters,
  entryParams,
  filterOptions,
  fold,
  loadPreset,
  mergeHistory,
  multiSummary,
  multiToggle,
  paramDefault,
  paramValue,
  pickCharacter,
  queueItems,
  queueView,
  replyError,
  rowModel,
  runButton,
  runLogNotes,
  savePreset,
  searchSections,
  sectionHead,
  sectionsOf,
  startQueues,
  statusStep,
  recentLogs,
  targetIds,
  targetSummary,
  togglePick,
  toggleSection,
  vipBadge,
} from "./auto-model.js";
import { parseJSON } from "./exactjson.js";
import { STAT_LABELS, STAT_LABELS_EN, statParts } from "./auto-stats.js";

const entry = (id, more = {}) => ({ id, name: id, desc: "", minVip: 0, allowed: true, params: [], ...more });
const inst = (id, more = {}) => ({ id, username: id.split(":")[1] ?? "", pid: 1, startedAt: 1, starting: false, ...more });
const ids = (sections) => sections.map((s) => [s.id, s.entries.map((e) => e.id)]);

describe("characters", () => {
  test("only started, logged-in games other than the guest, named by their character", () => {
    const state = {
      instances: [inst("owned:an"), inst("guest", { username: "" }), inst("owned:binh", { starting: true }), inst("owned:x", { username: "" }), inst("shared:chi")],
      autoChars: { "owned:an": "LongVũ" },
    };
    expect(characters(state)).toEqual([
      { id: "owned:an", username: "an", name: "LongVũ" },
      { id: "shared:chi", username: "chi", name: "chi" },
    ]);
    expect(characters(state).map(characterOption)).toEqual(["LongVũ (an)", "chi"]);
  });

  test.each([
    ["the shown one still runs", "b", "", "b"],
    ["the shown one stopped: the first", "gone", "", "a"],
    ["nothing shown yet", "", "", "a"],
    ["the player's choice came back: it again", "a", "c", "c"],
    ["the player's choice is away: the shown one stays", "b", "gone", "b"],
    ["the player's choice and the shown one away: the first", "gone", "gone too", "a"],
  ])("%s", (_, shown, picked, want) => {
    expect(pickCharacter([{ id: "a" }, { id: "b" }, { id: "c" }], shown, picked)).toBe(want);
  });
});

describe("sections", () => {
  const entries = [entry("zeta"), entry("chores"), entry("quests"), entry("boss_line", { allowed: false }), entry("alpha"), entry("callboard")];

  test("fixed groups in table order, unknown kinds last in catalogue order, pins first and only there", () => {
    expect(ids(sectionsOf(entries, ["alpha", "chores", "not_in_catalogue"]))).toEqual([
      ["pin", ["alpha", "chores"]],
      ["quest", ["quests", "callboard"]],
      ["boss", ["boss_line"]],
      ["other", ["zeta"]],
    ]);
  });

  test("hiding locked kinds drops them and their empty section", () => {
    expect(ids(sectionsOf(entries, [], { hideLocked: true })).map(([id]) => id)).toEqual(["quest", "daily", "other"]);
  });

  test.each([
    ["accents and case do not matter", "NHIEM VU", ["quests"]],
    ["đ matches d", "dao", ["herb"]],
    ["the description counts", "rương", ["treasure"]],
    ["blank shows all, in section order", "  ", ["quests", "treasure", "herb"]],
  ])("search: %s", (_, query, want) => {
    const list = [
      entry("quests", { name: "Nhiệm vụ chính" }),
      entry("herb", { name: "Hái thuốc", desc: "Đào và hái dược liệu" }),
      entry("treasure", { name: "Kho báu", desc: "Mở rương báu" }),
    ];
    const found = searchSections(sectionsOf(list, []), query);
    expect(found.sections.flatMap((s) => s.entries.map((e) => e.id))).toEqual(want);
    expect(found.none).toBe(false);
  });

  test("search without a match says so", () => {
    expect(searchSections(sectionsOf([entry("quests")], []), "xyz").none).toBe(true);
    expect(fold("Đường ĐI")).toBe("duong di");
  });

  test("section head counts picks and shows the running kind", () => {
    const s = sectionsOf([entry("quests"), entry("callboard"), entry("tri_an", { allowed: false })], [])[0];
    expect(sectionHead(s, { picks: ["callboard"], status: { state: "running", kind: "tri_an" } })).toEqual({ count: 3, picked: 1, running: true, all: false });
    expect(sectionHead(s, { picks: ["quests", "callboard"], status: { state: "done", kind: "tri_an" } })).toMatchObject({ running: false, all: true });
  });
});

describe("parameter values", () => {
  const bool = { key: "gift", type: "bool", default: "1" };
  const single = { key: "map", type: "select", default: "b", options: [{ value: "a" }, { value: "b" }] };
  const badDefault = { ...single, default: "zz" };
  const noOptions = { key: "x", type: "select", default: "zz", options: [] };
  const multiAll = { key: "pets", type: "select", multi: true, default: "all", options: [{ value: "p1" }, { value: "p2" }, { value: "p3" }] };
  const multiNone = { ...multiAll, key: "maps", default: "" };
  const reset = { ...multiAll, key: "reset", default: "" };

  test.each([
    ["bool on", bool, "1"],
    ["bool off by anything else", { ...bool, default: "true" }, "0"],
    ["single select, default an option", single, "b"],
    ["single select, default not an option: the first", badDefault, "a"],
    ["single select without options keeps the default", noOptions, "zz"],
    ["multi-select keeps its default", multiAll, "all"],
  ])("default: %s", (_, p, want) => {
    expect(paramDefault(p)).toBe(want);
  });

  test.each([
    ["missing: the default", single, undefined, "b"],
    ["bool 1", bool, "1", "1"],
    ["bool other text", bool, "yes", "0"],
    ["single, still an option", single, "a", "a"],
    ["single, gone: the default", single, "c", "b"],
    ["multi keeps the options that remain", multiAll, "p3,gone,p1", "p3,p1"],
    ["multi with none left, default all", multiAll, "gone,old", "all"],
    ["multi with none left, default empty", multiNone, "gone", ""],
  ])("stored: %s", (_, p, stored, want) => {
    expect(paramValue(p, stored)).toBe(want);
  });

  test.each([
    ["something ticked", multiAll, "p1,p2", "Đã chọn 2"],
    ["nothing, default all", multiAll, "all", "Tất cả"],
    ["nothing, key reset", reset, "", "Không dùng"],
    ["nothing otherwise", multiNone, "", "Chưa chọn"],
  ])("summary: %s", (_, p, value, want) => {
    expect(multiSummary(p, value)).toBe(want);
  });

  test("ticking keeps the options' order; unticking the last leaves it empty", () => {
    expect(multiToggle(multiAll, "p3", "p1", true)).toBe("p1,p3");
    expect(multiToggle(multiAll, "all", "p2", true)).toBe("p2");
    expect(multiToggle(multiAll, "p2", "p2", false)).toBe("");
  });

  test("every parameter of a kind gets a value", () => {
    const e = entry("chores", { params: [bool, single, multiAll] });
    expect(entryParams(e, { map: "a", pets: "p2,zz", other: "x" })).toEqual({ gift: "1", map: "a", pets: "p2" });
  });

  test("pet search matches names and maps", () => {
    const p = { key: "pets", multi: true, options: [{ value: "1", label: "Cáo lửa", group: "Rừng Sương" }, { value: "2", label: "Rồng nước", group: "Hồ Đá" }] };
    expect(filterOptions(p, "rung").map((o) => o.value)).toEqual(["1"]);
    expect(filterOptions(p, "ho da").map((o) => o.value)).toEqual(["2"]);
  });
});

describe("picks", () => {
  test("ticking 31 kinds keeps the first 30", () => {
    let picks = [];
    for (let i = 1; i <= 31; i++) picks = togglePick(picks, "k" + i);
    expect(picks).toHaveLength(30);
    expect(picks.at(-1)).toBe("k30");
    expect(togglePick(picks, "k2")).not.toContain("k2");
  });

  test.each([
    ["ticks the allowed ones not yet picked, in section order", ["x", "callboard"], ["x", "callboard", "quests"]],
    ["unticks them when all are picked", ["quests", "x", "callboard"], ["x"]],
  ])("whole section %s", (_, picks, want) => {
    const s = sectionsOf([entry("quests"), entry("callboard"), entry("tri_an", { allowed: false })], [])[0];
    expect(toggleSection(picks, s)).toEqual(want);
  });

  test("the section toggle stops at 30 picks", () => {
    const full = Array.from({ length: 29 }, (_, i) => "k" + i);
    const s = sectionsOf([entry("quests"), entry("callboard")], [])[0];
    expect(toggleSection(full, s)).toEqual([...full, "quests"]);
  });

  test("queue items: allowed picks in pick order with their parameters", () => {
    const entries = [entry("quests", { name: "Nhiệm vụ" }), entry("boss_line", { allowed: false }), entry("chores", { name: "Việc", params: [{ key: "gift", type: "bool", default: "1" }] })];
    expect(queueItems(["chores", "boss_line", "gone", "quests"], entries, { chores: { gift: "0" } })).toEqual([
      { kind: "chores", name: "Việc", params: { gift: "0" } },
      { kind: "quests", name: "Nhiệm vụ", params: {} },
    ]);
  });
});

describe("run targets and button", () => {
  const chars = [
    { id: "a", name: "An" },
    { id: "b", name: "Bình" },
    { id: "c", name: "Chi" },
  ];
  test.each([
    ["nothing chosen: the selected one", [], ["b"], "Bình"],
    ["all", "all", ["a", "b", "c"], "Tất cả (3)"],
    ["one", ["c"], ["c"], "Chi"],
    ["two, one gone", ["a", "c", "gone"], ["a", "c"], "2 nhân vật"],
  ])("%s", (_, chosen, want, summary) => {
    expect(targetIds(chosen, chars, "b")).toEqual(want);
    expect(targetSummary(chosen, chars, "b")).toBe(summary);
  });

  const state = { autoQueues: { a: { active: true }, b: { active: false } } };
  test.each([
    ["no picks", 0, ["b"], false, ["▶ Chạy", true]],
    ["picks for one", 3, ["b"], false, ["▶ Chạy 3 mục", false]],
    ["picks for three", 2, ["a", "b", "c"], false, ["▶ Chạy 2 mục × 3", false]],
    ["a request runs", 2, ["b"], true, ["▶ Chạy 2 mục", true]],
    ["every target's queue is active", 2, ["a"], false, ["▶ Chạy 2 mục", true]],
  ])("button: %s", (_, count, targets, busy, [label, disabled]) => {
    expect(runButton({ count, targets, busy, state })).toEqual({ label, disabled });
  });
});

describe("presets", () => {
  const eight = Array.from({ length: 8 }, (_, i) => ({ name: "P" + i, kinds: ["quests"] }));
  test.each([
    ["a new name is added", [], "Sáng", ["a"], { presets: [{ name: "Sáng", kinds: ["a"] }] }],
    ["an empty name refocuses", [], "   ", ["a"], { refocus: true }],
    ["no allowed picks refocuses", [], "Sáng", [], { refocus: true }],
    ["a ninth preset is refused", eight, "New", ["a"], { error: "Tối đa 8 chuỗi đã lưu, hãy xoá bớt một chuỗi trước." }],
  ])("%s", (_, presets, name, kinds, want) => {
    expect(savePreset(presets, name, kinds)).toEqual(want);
  });

  test("the same name replaces it in place, also with 8 presets", () => {
    const out = savePreset(eight, " P3 ", ["chores", "quests"]).presets;
    expect(out).toHaveLength(8);
    expect(out[3]).toEqual({ name: "P3", kinds: ["chores", "quests"] });
  });

  test("a long name is cut to 40 characters", () => {
    expect(savePreset([], "Đ".repeat(45), ["a"]).presets[0].name).toBe("Đ".repeat(40));
  });

  test("loading keeps the kinds this account may run", () => {
    const entries = [entry("quests"), entry("boss_line", { allowed: false })];
    expect(loadPreset({ name: "X", kinds: ["boss_line", "quests", "gone"] }, entries)).toEqual({ kinds: ["quests"] });
    expect(loadPreset({ name: "Săn", kinds: ["boss_line"] }, entries)).toEqual({ error: 'Chuỗi "Săn" không có việc nào tài khoản này dùng được.' });
  });
});

describe("status, queue and history", () => {
  test.each([
    ["running shows the step", { state: "running", step: "Đang đi", logs: [{ t: 1, text: "x" }] }, "Đang đi"],
    ["ended shows the last log", { state: "done", step: "Đang đi", logs: [{ t: 1, text: "a" }, { t: 2, text: "Xong rồi" }] }, "Xong rồi"],
    ["ended without logs shows the step", { state: "error", step: "Mất kết nối", logs: [] }, "Mất kết nối"],
  ])("%s", (_, status, want) => {
    expect(statusStep(status)).toBe(want);
  });

  test("the last 12 log lines, newest first", () => {
    const logs = Array.from({ length: 15 }, (_, i) => ({ t: i, text: "l" + i }));
    expect(recentLogs({ logs }).map((l) => l.text)).toEqual(["l14", "l13", "l12", "l11", "l10", "l9", "l8", "l7", "l6", "l5", "l4", "l3"]);
  });

  test("queue view: marks, finished count, errors with their note, current while active", () => {
    const v = queueView({
      items: [
        { kind: "a", name: "A", state: "done" },
        { kind: "b", name: "B", state: "error", note: "Hết lượt" },
        { kind: "c", name: "", state: "running", note: "x" },
        { kind: "d", name: "D", state: "pending", note: "Chờ trợ thủ đang chạy dừng" },
      ],
      current: 2,
      active: true,
    });
    expect(v).toMatchObject({ finished: 2, total: 4, active: true });
    expect(v.items.map((i) => [i.mark, i.name, i.note, i.current])).toEqual([
      ["✓", "A", "", false],
      ["✗", "B", "Hết lượt", false],
      ["▶", "c", "", true],
      ["⏳", "D", "", false],
    ]);
    expect(queueView({ items: [] })).toBe(null);
  });

  test("rows: running kind, queued kind and what may be pressed", () => {
    const queue = { active: true, current: 0, items: [{ kind: "quests", state: "running" }, { kind: "chores", state: "pending" }] };
    const status = { state: "running", kind: "quests" };
    const run = rowModel(entry("quests"), { picks: ["chores", "quests"], status, queue, busy: false });
    const next = rowModel(entry("chores"), { picks: [], status, queue, busy: false });
    const locked = rowModel(entry("boss", { allowed: false, minVip: 3 }), { picks: [], status: null, queue: null, busy: false });
    expect([run.running, run.queued, run.pickNo, run.paramsDisabled, run.startDisabled]).toEqual([true, false, 2, true, true]);
    expect([next.running, next.queued, next.pickNo, next.paramsDisabled]).toEqual([false, true, 0, false]);
    expect([locked.tickDisabled, locked.tickTip, locked.badge, locked.startDisabled, locked.paramsDisabled]).toEqual([true, "Cần VIP 3 trở lên", "🔒 VIP 3+", true, true]);
    expect(vipBadge(entry("x"))).toBe("Miễn phí");
    expect(rowModel(entry("x"), { picks: [], status: null, queue: null, busy: false }).startDisabled).toBe(false);
  });

  test("history: recent and full merged by id, first copy wins, newest first, big ids exact", () => {
    const recent = parseJSON('[{"id":5,"text":"recent"},{"id":9007199254740993,"text":"big"}]');
    const full = parseJSON('[{"id":5,"text":"old copy"},{"id":9007199254740993,"text":"big copy"},{"id":9007199254740992,"text":"big-1"},{"id":7,"text":"seven"}]');
    expect(mergeHistory(recent, full).map((r) => r.text)).toEqual(["big", "big-1", "seven", "recent"]);
  });

  test.each([
    ["lines with dropped ones", { logs: [{ t: 1, text: "a" }], dropped: 4 }, 9, "… đã bỏ bớt 4 dòng cũ hơn"],
    ["lines, nothing dropped", { logs: [{ t: 1, text: "a" }], dropped: 0 }, 1, ""],
    ["none left of a run that had lines", { logs: [], dropped: 0 }, 18, "Nhật ký chi tiết đã được dọn bớt (18 dòng)."],
    ["a run without lines", { logs: [] }, 0, "Không có dòng nhật ký nào."],
  ])("run log: %s", (_, reply, lines, want) => {
    expect(runLogNotes(reply, lines).more).toBe(want);
  });

  test.each([
    [{ ok: false, error: "Hết giờ" }, "Hết giờ"],
    [{ ok: false, message: "Nhân vật chưa vào game" }, "Nhân vật chưa vào game"],
    [{ ok: false, error: "" }, "Máy chủ không phản hồi"],
    [null, "Máy chủ không phản hồi"],
  ])("reply error %#", (reply, want) => {
    expect(replyError(reply)).toBe(want);
  });
});

describe("statistics", () => {
  test("58 labelled names, each with English", () => {
    expect(Object.keys(STAT_LABELS)).toHaveLength(58);
    expect(Object.keys(STAT_LABELS_EN).sort()).toEqual(Object.keys(STAT_LABELS).sort());
    expect(STAT_LABELS).toMatchObject({ kills: "boss hạ", battles: "trận", wins: "thắng", digs: "lần đào" });
  });

  test("only counts above zero, unknown names as they are", () => {
    expect(statParts({ kills: 3, wins: 0, mystery: 2, bad: "x" })).toEqual([
      { count: 3, label: "boss hạ" },
      { count: 2, label: "mystery" },
    ]);
  });
});

describe("board", () => {
  const state = (more = {}) => ({
    instances: [inst("owned:an"), inst("owned:binh"), inst("owned:chi")],
    autoChars: { "owned:an": "LongVũ" },
    autoRunning: { "owned:an": "Nhiệm vụ" },
    autoSteps: { "owned:an": "Đánh quái" },
    autoQueues: {
      "owned:an": { items: [{ state: "done" }, { state: "running" }], current: 1, active: true },
      "owned:binh": { items: [{ state: "pending" }], current: 0, active: true, waiting: true },
      "owned:chi": { items: [{ state: "done" }], current: 0, active: false, note: "Đã chạy xong hàng đợi" },
    },
    ...more,
  });

  test("one row per character with its progress and line", () => {
    const b = boardModel(state());
    expect(b.head).toBe("● 2/3 đang chạy");
    expect(b.stopIds).toEqual(["owned:an", "owned:binh"]);
    expect(b.rows.map((r) => [r.name, r.username, r.progress, r.canSkip, r.canStop, r.line.text])).toEqual([
      ["LongVũ", "an", "🗂 1/2", true, true, "● Nhiệm vụ · Đánh quái"],
      ["binh", "", "🗂 0/1", true, true, "Chờ trợ thủ đang chạy dừng"],
      ["chi", "", "🗂 1/1", false, false, "Đã chạy xong hàng đợi"],
    ]);
  });

  test("idle characters, and no board for a single one", () => {
    const b = boardModel(state({ autoRunning: {}, autoQueues: {} }));
    expect(b.rows.map((r) => [r.progress, r.canStop, r.line.text])).toEqual([
      ["", false, "Đang rảnh"],
      ["", false, "Đang rảnh"],
      ["", false, "Đang rảnh"],
    ]);
    expect(boardModel(state({ instances: [inst("owned:an"), inst("guest")] }))).toBe(null);
  });
});

describe("running picks for several characters", () => {
  const chars = [
    { id: "a", name: "An" },
    { id: "b", name: "Bình" },
    { id: "c", name: "Chi" },
  ];
  const items = [{ kind: "quests", name: "Q", params: {} }];
  const fakeApi = (busy) => {
    const sent = [];
    return {
      sent,
      post: async (path, body) => {
        sent.push([path, body.id, body.items]);
        if (busy.includes(body.id)) return { ok: false, error: "Tài khoản này đang có hàng đợi trợ thủ, hãy huỷ hàng đợi trước" };
        return { ok: true, queue: { items: [{ kind: "quests", state: "pending" }], current: 0, active: true, owner: body.id } };
      },
    };
  };

  test("one request per character; the one with an active queue is named in the message", async () => {
    const api = fakeApi(["b"]);
    const out = await startQueues(api, { ids: ["a", "b", "c"], items, chars, selected: "a" });
    expect(api.sent).toEqual([
      ["/api/auto/queue/start", "a", items],
      ["/api/auto/queue/start", "b", items],
      ["/api/auto/queue/start", "c", items],
    ]);
    expect(out.queue.owner).toBe("a");
    expect(out.message).toBe("Bình: Tài khoản này đang có hàng đợi trợ thủ, hãy huỷ hàng đợi trước");
  });

  test("a single target's failure is not prefixed, and keeps the shown queue", async () => {
    const out = await startQueues(fakeApi(["a"]), { ids: ["a"], items, chars, selected: "a" });
    expect(out).toEqual({ queue: undefined, message: "Tài khoản này đang có hàng đợi trợ thủ, hãy huỷ hàng đợi trước" });
  });

  test("several failures are joined", async () => {
    const out = await startQueues(fakeApi(["a", "c"]), { ids: ["a", "b", "c"], items, chars, selected: "b", tr: (s) => s.slice(0, 9) });
    expect(out.message).toBe("An: Tài khoản · Chi: Tài khoản");
  });
});
