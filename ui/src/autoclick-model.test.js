import { describe, expect, it } from "vitest";
import { applyReply, clickPrint, clickRows, loopLabel, pointLabel, rowName, waitLabel, withCurrent, WAITS } from "./autoclick-model.js";
import { compile, translateWith } from "./i18n.js";
import { DICTIONARY } from "./i18n-dict.js";

const point = (x, y, waitMs = 1000) => ({ x, y, waitMs });
const stateWith = (instances, autoClick = {}, accounts = []) => ({ instances, autoClick, accounts });
const inst = (id, extra = {}) => ({ id, username: id.split(":")[1] ?? "", pid: 10, starting: false, ...extra });

describe("choices", () => {
  it.each([
    [700, [100, 200, 300, 500, 700, 1000]],
    [1000, [100, 200, 300, 500, 1000, 2000]],
    [50, [50, 100, 200]],
  ])("puts the current wait %i in order", (current, head) => {
    const out = withCurrent(WAITS, current);
    expect(out.slice(0, head.length)).toEqual(head);
    expect(out.length).toBe(WAITS.includes(current) ? WAITS.length : WAITS.length + 1);
  });

  it.each([
    [500, "0,5 giây"],
    [100, "0,1 giây"],
    [1000, "1 giây"],
    [2500, "2,5 giây"],
    [60000, "60 giây"],
  ])("labels a wait of %i ms", (ms, text) => expect(waitLabel(ms)).toBe(text));

  it.each([
    [0, "lặp mãi"],
    [1, "1 lần"],
    [20, "20 lần"],
  ])("labels %i loops", (n, text) => expect(loopLabel(n)).toBe(text));

  it("shows points as rounded percentages", () => {
    expect(pointLabel(point(0.125, 0.994))).toBe("13% ngang, 99% dọc");
  });
});

describe("row names", () => {
  const accounts = [
    { id: "owned:an", username: "an", title: "Chiến binh" },
    { id: "owned:binh", username: "binh", title: "binh" },
    { id: "shared:chi", username: "chi", title: "" },
  ];
  it.each([
    [{ id: "guest" }, "Khách"],
    [{ id: "owned:an", username: "x" }, "Chiến binh (an)"],
    [{ id: "owned:binh" }, "binh"],
    [{ id: "shared:chi" }, "chi"],
    [{ id: "owned:gone", username: "gone" }, "gone"],
    [{ id: "owned:anon" }, "owned:anon"],
  ])("names %j", (instance, name) => expect(rowName(instance, accounts)).toBe(name));
});

describe("rows", () => {
  const running = {
    running: true,
    picking: false,
    steps: [point(0.1, 0.1), point(0.2, 0.2), point(0.3, 0.3)],
    loops: 5,
    step: 1,
    loop: 2,
    clicks: 8,
  };

  it("tells what each game does, first that applies", () => {
    const state = stateWith([inst("owned:a", { starting: true }), inst("owned:b"), inst("owned:c"), inst("owned:d"), inst("owned:e")], {
      "owned:a": running,
      "owned:b": { ...running, picking: false, running: false },
      "owned:c": running,
      "owned:d": { ...running, loops: 0 },
      "owned:e": { ...running, steps: [] },
    });
    const rows = clickRows(state, state.autoClick, new Set(["owned:b"]));
    expect(rows.map((r) => r.tag)).toEqual([
      "Đang mở game…",
      "Hãy click vào chỗ cần thêm trong cửa sổ game (Esc: huỷ)",
      "Đang click điểm 2/3 · vòng 3/5",
      "Đang click điểm 2/3 · vòng 3",
      "Đang click",
    ]);
    expect(rows[2].clicks).toBe("8 lần");
  });

  it("reads the state's views, or an empty one", () => {
    const rows = clickRows(stateWith([inst("owned:a"), inst("guest", { starting: true })], {}), stateWith([]).autoClick, new Set());
    expect(rows.map((r) => [r.name, r.points.length, r.loops, r.clicks, r.tag])).toEqual([
      ["a", 0, 0, "", ""],
      ["Khách", 0, 0, "", "Đang mở game…"],
    ]);
    expect(rows[0].run).toEqual({ action: "start", text: "▶ Bắt đầu", disabled: true });
    expect(rows[0].clearDisabled).toBe(true);
  });

  it("disables controls by state", () => {
    const views = {
      "owned:idle": { steps: [point(0.1, 0.1), point(0.2, 0.2)], loops: 0 },
      "owned:run": running,
      "owned:full": { steps: Array.from({ length: 30 }, (_, i) => point(i / 30, 0.5)) },
      "owned:pick": { picking: true, steps: [point(0.5, 0.5)] },
    };
    const state = stateWith(Object.keys(views).map((id) => inst(id)).concat(inst("owned:start", { starting: true })));
    const rows = Object.fromEntries(clickRows(state, { ...views, "owned:start": views["owned:idle"] }, new Set()).map((r) => [r.id, r]));

    const idle = rows["owned:idle"];
    expect(idle.points.map((p) => [p.upDisabled, p.downDisabled, p.editDisabled])).toEqual([
      [true, false, false],
      [false, true, false],
    ]);
    expect([idle.addDisabled, idle.loopsDisabled, idle.clearDisabled, idle.run.disabled]).toEqual([false, false, false, false]);

    const run = rows["owned:run"];
    expect(run.points.every((p) => p.editDisabled && p.upDisabled && p.downDisabled)).toBe(true);
    expect(run.points.map((p) => p.current)).toEqual([false, true, false]);
    expect(run.addDisabled).toBe(true);
    expect(run.run).toEqual({ action: "stop", text: "■ Dừng", disabled: false });

    expect(rows["owned:full"].addDisabled).toBe(true);
    // only a full sequence says so: the other reasons show on their own
    expect(Object.values(rows).filter((r) => r.full).map((r) => r.id)).toEqual(["owned:full"]);
    expect(rows["owned:full"].run.disabled).toBe(false);
    expect(rows["owned:pick"].addDisabled).toBe(true);
    expect(rows["owned:pick"].run.disabled).toBe(true);

    const start = rows["owned:start"];
    expect([start.addDisabled, start.loopsDisabled, start.clearDisabled, start.run.disabled]).toEqual([true, true, true, true]);
    expect(start.points.every((p) => p.editDisabled)).toBe(true);
  });

  it("offers the point's own wait among the choices", () => {
    const [row] = clickRows(stateWith([inst("owned:a")]), { "owned:a": { steps: [point(0.5, 0.5, 700)] } }, new Set());
    expect(row.points[0].waits.slice(3, 6)).toEqual([500, 700, 1000]);
    expect(row.loopChoices).toEqual([0, 1, 3, 5, 10, 20, 50, 100]);
  });
});

describe("redrawing", () => {
  const base = stateWith([inst("owned:a")], { "owned:a": { running: true, steps: [point(0.5, 0.5)], step: 0, loop: 0, clicks: 1 } });

  it("ignores the click counter but nothing else", () => {
    const print = clickPrint(base, base.autoClick, new Set(), "");
    const counted = { "owned:a": { ...base.autoClick["owned:a"], clicks: 9 } };
    expect(clickPrint(base, counted, new Set(), "")).toBe(print);
    const changes = [
      [base, { "owned:a": { ...base.autoClick["owned:a"], step: 1 } }, new Set(), ""],
      [base, { "owned:a": { ...base.autoClick["owned:a"], loops: 3 } }, new Set(), ""],
      [base, base.autoClick, new Set(["owned:a"]), ""],
      [base, base.autoClick, new Set(), "Không có điểm này"],
      [stateWith([inst("owned:a", { starting: true })]), base.autoClick, new Set(), ""],
    ];
    for (const args of changes) expect(clickPrint(...args)).not.toBe(print);
  });

  it("takes the sequence of an ok reply at once", () => {
    const views = applyReply(base.autoClick, "owned:a", { ok: true, steps: [], loops: 4 });
    expect(views["owned:a"]).toMatchObject({ steps: [], loops: 4, running: true });
    expect(applyReply(base.autoClick, "owned:a", { ok: false, error: "x" })).toBe(base.autoClick);
    expect(applyReply(base.autoClick, "owned:a", { ok: true })).toBe(base.autoClick);
    expect(applyReply({}, "guest", { ok: true, steps: [point(0.1, 0.2)], loops: 0 }).guest.step).toBe(-1);
  });
});

describe("English", () => {
  const table = compile(DICTIONARY);
  it.each([
    ["Đang click điểm 2/3 · vòng 3/5", "Clicking point 2/3 · round 3/5"],
    ["Đang click điểm 2/3 · vòng 3", "Clicking point 2/3 · round 3"],
    ["13% ngang, 99% dọc", "13% across, 99% down"],
    ["0,5 giây", "0,5 s"],
    ["Hết thời gian chọn điểm, hãy bấm 🎯 Thêm điểm lại", "Time is up for picking the point; press 🎯 Add point again"],
    [
      "Không lưu được chuỗi click, thay đổi chỉ giữ đến khi tắt launcher: write /d/autoclick.json.1-0.tmp: No space left on device",
      "Could not save the click sequences; the change lasts only until the launcher closes: write /d/autoclick.json.1-0.tmp: No space left on device",
    ],
    [
      "Chưa đọc được các chuỗi click đã lưu nên chưa thay đổi gì: open /d/autoclick.json: Permission denied",
      "The saved click sequences could not be read yet, so nothing was changed: open /d/autoclick.json: Permission denied",
    ],
  ])("translates %s", (vi, en) => expect(translateWith(table, vi)).toBe(en));
});
