import { describe, expect, test } from "vitest";
import { statusModel } from "./status.js";
import { versionText } from "./footer.js";

const text = (m) => m.parts.map((p) => p.text).join("");
const bold = (m) => m.parts.filter((p) => p.bold).map((p) => p.text);

describe("statusModel", () => {
  test.each([
    [{ onlineKnown: true, online: 0 }, "on", "Máy chủ hoạt động · 0 người online", ["0"]],
    [{ onlineKnown: true, online: 1287 }, "on", "Máy chủ hoạt động · 1287 người online", ["1287"]],
    [{ onlineKnown: true, online: -1 }, "off", "Bảo trì · chưa kết nối được máy chủ", ["Bảo trì"]],
    [{ onlineKnown: false, online: 42 }, "checking", "Đang kiểm tra máy chủ…", []],
    [{ onlineKnown: false, online: -1 }, "checking", "Đang kiểm tra máy chủ…", []],
    // a malformed snapshot never shows "undefined", "null" or "NaN"
    [{ onlineKnown: true }, "checking", "Đang kiểm tra máy chủ…", []],
    [{ onlineKnown: true, online: null }, "checking", "Đang kiểm tra máy chủ…", []],
    [{ onlineKnown: true, online: "12" }, "checking", "Đang kiểm tra máy chủ…", []],
    [{ onlineKnown: "true", online: 12 }, "checking", "Đang kiểm tra máy chủ…", []],
    [null, "checking", "Đang kiểm tra máy chủ…", []],
  ])("%j", (state, mode, line, boldParts) => {
    const m = statusModel(state);
    expect(m.mode).toBe(mode);
    expect(text(m)).toBe(line);
    expect(bold(m)).toEqual(boldParts);
  });
});

describe("versionText", () => {
  test.each([
    [{ version: "1.8.1" }, "Launcher v1.8.1"],
    [{ version: "" }, "Launcher"],
    [{ version: null }, "Launcher"],
    [{}, "Launcher"],
    [null, "Launcher"],
  ])("%j", (state, want) => {
    expect(versionText(state)).toBe(want);
  });
});
