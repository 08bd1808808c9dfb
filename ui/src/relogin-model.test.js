import { describe, expect, test } from "vitest";
import { DEFAULT_SETTING, applyRead, charOptions, lineOptions, settingFrom, statusLine } from "./relogin-model.js";
import { compile, translateWith } from "./i18n.js";
import { DICTIONARY } from "./i18n-dict.js";

const chars = [
  { id: 1001, name: "Kalmi", level: 52, online: true },
  { id: 1002, name: "Miro", level: 17, online: false },
];
const lines = [
  { id: 1, name: "Line 1", open: true },
  { id: 3, name: "Line 3", open: false },
];
const box = (more = {}) => ({
  setting: { ...DEFAULT_SETTING, on: true },
  chars,
  lines,
  supported: true,
  saveError: "",
  view: null,
  ...more,
  setting: { ...DEFAULT_SETTING, on: true, ...more.setting },
});
const english = compile(DICTIONARY);
const en = (s) => translateWith(english, s);

describe("the setting as read", () => {
  test.each([
    ["nothing stored", undefined, { on: false, charId: 0, lineId: 0, resume: true }],
    ["never saved", { on: false, charId: 0, lineId: 0, resume: false }, { on: false, charId: 0, lineId: 0, resume: true }],
    ["saved off with a character", { on: false, charId: 5, lineId: 0, resume: false }, { on: false, charId: 5, lineId: 0, resume: false }],
    ["saved on without resume", { on: true, charId: 0, lineId: 0, resume: false }, { on: true, charId: 0, lineId: 0, resume: false }],
    ["wrong types keep the defaults", { on: "yes", charId: "x", resume: 1 }, { on: false, charId: 0, lineId: 0, resume: true }],
  ])("%s", (_, stored, want) => {
    expect(settingFrom(stored)).toEqual(want);
  });

  test("a failed read marks the lists unsupported and keeps the rest", () => {
    const before = box({ setting: { charId: 1002 } });
    expect(applyRead(before, { ok: false, error: "Launcher không phản hồi" })).toEqual({ ...before, supported: false });
    const read = applyRead(before, { ok: true, setting: { on: true, charId: 7, lineId: 0, resume: false }, chars: null, lines: [{ id: 2, name: "L2", open: true }] });
    expect(read.setting).toEqual({ on: true, charId: 7, lineId: 0, resume: false });
    expect(read.chars).toEqual([]);
    expect(read.lines).toHaveLength(1);
    expect(read.supported).toBe(true);
    expect(applyRead(before, { ok: true, supported: false }).supported).toBe(false);
  });
});

describe("options", () => {
  test.each([
    ["listed character", 1002, ["0:Nhân vật đang chơi", "1001:Kalmi (cấp 52)", "1002:Miro (cấp 17)"]],
    ["character not in the list", 77, ["0:Nhân vật đang chơi", "1001:Kalmi (cấp 52)", "1002:Miro (cấp 17)", "77:Nhân vật #77"]],
  ])("characters: %s", (_, chosen, want) => {
    expect(charOptions(chars, chosen).map((o) => o.value + ":" + o.label)).toEqual(want);
  });

  test.each([
    ["closed line", lines, 0, ["0:Kênh đang chơi", "1:Line 1", "3:Line 3 (đang đóng)"]],
    ["line not in the list", lines, 9, ["0:Kênh đang chơi", "1:Line 1", "3:Line 3 (đang đóng)", "9:Kênh 9"]],
    ["no lines known", [], 0, ["0:Kênh đang chơi"]],
  ])("lines: %s", (_, list, chosen, want) => {
    expect(lineOptions(list, chosen).map((o) => o.value + ":" + o.label)).toEqual(want);
  });

  test("English labels", () => {
    expect(charOptions(chars, 77, en).map((o) => o.label)).toEqual(["Character in play", "Kalmi (level 52)", "Miro (level 17)", "Character #77"]);
    expect(lineOptions(lines, 9, en).map((o) => o.label)).toEqual(["Line in play", "Line 1", "Line 3 (closed)", "Line 9"]);
  });
});

describe("status line", () => {
  const note = "Đang mở lại game và tự đăng nhập";
  test.each([
    ["a save error wins", { saveError: "Không lưu được", setting: { on: false } }, ["Không lưu được", "bad"]],
    ["off: nothing", { setting: { on: false }, view: { phase: "lost", note: "x" } }, null],
    ["not supported", { supported: false, view: { phase: "lost", note: "x" } }, ["Chưa lấy được danh sách nhân vật từ máy chủ, thử lại sau", "warn"]],
    ["lost with a note", { view: { phase: "lost", note: "Mất kết nối, sắp tự đăng nhập lại" } }, ["⚠ Mất kết nối, sắp tự đăng nhập lại", "warn"]],
    ["lost without a note", { view: { phase: "lost", note: "" } }, ["⚠ Mất kết nối", "warn"]],
    ["opening, first try: no count", { view: { phase: "opening", note, tries: 1 } }, ["⏳ " + note, "warn"]],
    ["opening, third try", { view: { phase: "opening", note, tries: 3 } }, ["⏳ " + note + " (lần 3)", "warn"]],
    ["failed", { view: { phase: "failed", note: "Hết" } }, ["✖ Hết", "bad"]],
    ["a note left by a recovery", { view: { phase: "", note: "Đã tự đăng nhập lại" } }, ["✔ Đã tự đăng nhập lại", "good"]],
    ["the chosen character and line", { setting: { charId: 1002, lineId: 3 } }, ["Sẽ vào lại: Miro · Line 3", ""]],
    ["the character in play, its line unknown to the list", { view: { charName: "Kalmi", lineId: 8 } }, ["Sẽ vào lại: Kalmi · Kênh 8", ""]],
    ["the character in play without a line", { view: { charName: "Kalmi", lineId: 0 } }, ["Sẽ vào lại: Kalmi", ""]],
    ["a chosen line with the character in play", { setting: { lineId: 1 }, view: { charName: "Kalmi", lineId: 3 } }, ["Sẽ vào lại: Kalmi · Line 1", ""]],
    ["nothing known yet", { view: { charName: "" } }, ["Sẽ ghi nhớ nhân vật và kênh khi bạn vào game", ""]],
    ["choosing a character while no line is known", { lines: [], setting: { charId: 1001 } }, ["Sẽ vào lại: Kalmi", ""]],
  ])("%s", (_, more, want) => {
    const got = statusLine(box(more));
    expect(got && [got.text, got.tone]).toEqual(want);
  });

  test.each([
    [{ view: { phase: "opening", note, tries: 2 } }, "⏳ Reopening the game and logging in automatically (try 2)"],
    [{ view: { phase: "failed", note: "Đã thử nhiều lần mà chưa vào lại được, bạn hãy tự mở lại game" } }, "✖ Tried many times without getting back in; please open the game yourself"],
    [{ view: { phase: "lost", note: "Chưa vào lại được, sẽ thử lại (game cũ chưa đóng được)" } }, "⚠ Could not get back in yet; will try again (the old game could not be closed)"],
    [{ view: { charName: "Kalmi", lineId: 8 } }, "Will re-enter: Kalmi · Line 8"],
    [{ supported: false }, "Could not get the character list from the server yet; try again later"],
  ])("in English: %j", (more, want) => {
    expect(statusLine(box(more), en).text).toBe(want);
  });
});
