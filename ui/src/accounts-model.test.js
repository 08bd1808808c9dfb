import { describe, expect, test } from "vitest";
import { listModel, listPrint, reentryAccount } from "./accounts-model.js";

const acc = (name, kind = "owned", more = {}) => ({
  id: kind + ":" + name,
  username: name,
  kind,
  addedAt: 1,
  lastUsed: 0,
  ...more,
});
const inst = (id, more = {}) => ({ id, username: id.split(":")[1] ?? "", pid: 1, startedAt: 1, starting: false, ...more });

function state(more = {}) {
  return {
    accounts: [acc("an"), acc("binh"), acc("chi", "shared")],
    instances: [],
    maxInstances: 5,
    flashFound: true,
    lastUsedId: "",
    highlight: "",
    autoRunning: {},
    ...more,
  };
}

const buttons = (m) => Object.fromEntries(m.rows.map((r) => [r.username, [r.button.text, r.button.disabled, r.button.tooltip ?? ""]]));

describe("play buttons", () => {
  test("a limit of 2 with one game running and one play in flight disables every other play", () => {
    const s = state({ maxInstances: 2, instances: [inst("owned:an")] });
    expect(buttons(listModel(s, new Set(["owned:binh"])))).toEqual({
      an: ["■ Dừng", false, "Dừng game của tài khoản này"],
      binh: ["Đang mở…", true, ""],
      chi: ["▶ Vào game", true, "Đã mở tối đa 2 game cùng lúc"],
    });
  });

  test.each([
    ["nothing running", {}, [], ["▶ Vào game", false, ""]],
    ["a starting instance", { instances: [inst("owned:an", { starting: true })] }, [], ["Đang mở…", true, ""]],
    ["no projector", { flashFound: false }, [], ["▶ Vào game", true, "Thiếu FlashPlayer.exe cạnh launcher"]],
    ["limit missing counts as one", { maxInstances: undefined, instances: [inst("guest")] }, [], ["▶ Vào game", true, "Đã mở tối đa 1 game cùng lúc"]],
    ["own play in flight", {}, ["owned:an"], ["Đang mở…", true, ""]],
    ["stop sent, game still running", { instances: [inst("owned:an")] }, [], ["Đang dừng…", true, ""], ["owned:an"]],
    ["stop sent, game already gone", {}, [], ["▶ Vào game", false, ""], ["owned:an"]],
  ])("%s", (_, more, flying, want, stopping = []) => {
    expect(buttons(listModel(state(more), new Set(flying), new Set(stopping))).an).toEqual(want);
  });
});

describe("rows", () => {
  test("tags follow the state", () => {
    const s = state({
      accounts: [acc("an", "owned", { title: "DY" }), acc("chi", "shared")],
      lastUsedId: "shared:chi",
      instances: [inst("shared:chi")],
      autoRunning: { "owned:an": "Săn boss" },
    });
    const [an, chi] = listModel(s, new Set()).rows;
    expect(an).toMatchObject({ avatar: "A", title: "DY", shared: false, owned: true, lastUsed: false, running: false, auto: "Săn boss", active: true });
    expect(chi).toMatchObject({ avatar: "C", title: "", shared: true, owned: false, lastUsed: true, running: true, auto: null, active: true });
  });

  test("the avatar is the first letter in capitals, also for Vietnamese letters", () => {
    const s = state({ accounts: [acc("đạt")] });
    expect(listModel(s, new Set()).rows[0].avatar).toBe("Đ");
  });
});

describe("summary", () => {
  test("counts games and lists those of no saved account", () => {
    const s = state({
      instances: [inst("owned:an"), inst("guest"), inst("owned:gone"), inst("owned:new", { starting: true, username: "" })],
    });
    expect(listModel(s, new Set(), new Set(["owned:gone"])).summary).toEqual({
      text: "Đang chạy 4/5 game",
      others: [
        { id: "guest", name: "Khách (không tự đăng nhập)", canStop: true, stopping: false },
        { id: "owned:gone", name: "gone", canStop: true, stopping: true },
        { id: "owned:new", name: "owned:new", canStop: false, stopping: false },
      ],
    });
  });

  test("no games, no summary; no accounts, the empty row", () => {
    const m = listModel(state({ accounts: [] }), new Set());
    expect(m.summary).toBeNull();
    expect(m.empty).toBe(true);
  });
});

describe("listPrint", () => {
  const base = state({ instances: [inst("owned:an")] });
  const print = (s, flying = []) => listPrint(s, new Set(flying));

  test("the same content prints the same, whatever the object or the order of plays in flight", () => {
    expect(print(structuredClone(base), ["b", "a"])).toBe(print(base, ["a", "b"]));
  });

  test("fields the list does not show do not count", () => {
    expect(print({ ...base, online: 7, version: "9", settings: { fps: 60 } })).toBe(print(base));
    expect(print({ ...base, instances: [inst("owned:an", { pid: 99, startedAt: 5 })] })).toBe(print(base));
  });

  test.each([
    ["an account", { accounts: [acc("an")] }],
    ["a last-used time", { accounts: [acc("an", "owned", { lastUsed: 5 }), acc("binh"), acc("chi", "shared")] }],
    ["the last used id", { lastUsedId: "owned:an" }],
    ["the highlight", { highlight: "owned:binh" }],
    ["a starting flag", { instances: [inst("owned:an", { starting: true })] }],
    ["the instances", { instances: [] }],
    ["the limit", { maxInstances: 3 }],
    ["the projector", { flashFound: false }],
    ["an assistant", { autoRunning: { "owned:an": "x" } }],
  ])("a change of %s prints differently", (_, more) => {
    expect(print({ ...base, ...more })).not.toBe(print(base));
  });

  test("a play in flight prints differently", () => {
    expect(print(base, ["owned:binh"])).not.toBe(print(base));
  });
});

describe("reentryAccount", () => {
  const s = state();
  test.each([
    ["owned:an", "an"],
    ["shared:chi", null],
    ["owned:nobody", null],
    ["", null],
  ])("%s", (id, want) => {
    expect(reentryAccount(s, id)?.username ?? null).toBe(want);
  });
});
