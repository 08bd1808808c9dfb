import { describe, expect, test } from "vitest";
import { compile, gameText, translateWith } from "./i18n.js";
import { DICTIONARY, GAME_DICTIONARY } from "./i18n-dict.js";

const sample = compile([
  ["Lưu", "Save"],
  ["Đang chạy {n}/{n} game", "Running {n}/{n} games"],
  ["Chia sẻ {*}", "Share {*}"],
  ["Từ {*} đến {*}", "From {*} to {*}"],
  ["Giá (x+y) {n}$", "Price (x+y) {n}$"],
  ["A {*}", "first"],
  ["A {n}", "second"],
]);

describe("translateWith", () => {
  test.each([
    ["Lưu", "Save"],
    // white space around the text is kept; runs inside count as one blank
    ["  Lưu\n", "  Save\n"],
    ["Đang  chạy\n 2/5 game", "Running 2/5 games"],
    // numbers take digits, dots and commas
    ["Đang chạy 1.000/2,5 game", "Running 1.000/2,5 games"],
    ["Đang chạy x/5 game", "Đang chạy x/5 game"],
    ["Đang chạy /5 game", "Đang chạy /5 game"],
    // any text, lazily: the first " đến " splits
    ["Từ A đến B đến C", "From A to B đến C"],
    ["Chia sẻ hoanglong", "Share hoanglong"],
    // the key is matched literally, regular-expression characters included
    ["Giá (x+y) 12$", "Price (x+y) 12$"],
    ["Giá (xxy) 12$", "Giá (xxy) 12$"],
    // anchored at both ends
    ["Lưu lại", "Lưu lại"],
    ["Bấm Lưu", "Bấm Lưu"],
    // patterns are tried in dictionary order
    ["A 5", "first"],
    // unknown and empty texts stay as they are
    ["Xin chào", "Xin chào"],
    ["", ""],
    ["   ", "   "],
  ])("%j → %j", (vi, en) => {
    expect(translateWith(sample, vi)).toBe(en);
  });
});

describe("the page dictionary", () => {
  const table = compile(DICTIONARY);

  test.each([
    ["Launcher không phản hồi", "The launcher is not responding"],
    ["Máy chủ từ chối yêu cầu (mã 418)", "The server refused the request (code 418)"],
    ["Đã mở tối đa 5 game cùng lúc, hãy dừng bớt một game", "At most 5 games can run at the same time; stop one of them first"],
    ["Tự động (112%)", "Automatic (112%)"],
    ["17 phút trước", "17 minutes ago"],
    ["1 phút trước", "1 minute ago"],
    ["1 giờ trước", "1 hour ago"],
    ["21 giờ trước", "21 hours ago"],
    ["1 ngày trước", "1 day ago"],
    ["11 ngày trước", "11 days ago"],
    ["■ Dừng 1 trợ thủ", "■ Stop 1 assistant"],
    ["Tài khoản: hoanglong", "Account: hoanglong"],
    [
      "Mật khẩu đã lưu của tài khoản an không còn đúng (có thể mật khẩu đã được đổi). Hãy nhập lại mật khẩu.",
      "The saved password of account an is no longer correct (it may have been changed). Please enter the password again.",
    ],
    ["Ra mắt trang chủ mới Kalmirô", "New Kalmiro homepage launched"],
    ["Máy chủ hoạt động · ", "Server online · "],
  ])("%s", (vi, en) => {
    expect(translateWith(table, vi)).toBe(en);
  });

  test("keys are unique and every placeholder has its place in the English", () => {
    const seen = new Set();
    for (const [vi, en] of DICTIONARY) {
      expect(seen.has(vi), vi).toBe(false);
      seen.add(vi);
      expect(vi).toBe(vi.trim().replace(/\s+/g, " "));
      const holes = (s) => s.match(/\{n\}|\{\*\}/g) ?? [];
      expect(holes(en), vi).toEqual(holes(vi));
    }
  });

  test("no pattern hides a later exact entry or pattern", () => {
    // an exact key always wins; a pattern must not swallow another pattern's own example
    const patterns = DICTIONARY.filter(([vi]) => /\{n\}|\{\*\}/.test(vi));
    for (let i = 0; i < patterns.length; i++) {
      const example = patterns[i][0].replace(/\{n\}/g, "7").replace(/\{\*\}/g, "xyz");
      const hit = patterns.find(([vi]) => translateWith(compile([[vi, "#"]]), example) === "#");
      expect(hit?.[0], example).toBe(patterns[i][0]);
    }
  });
});

describe("gameText", () => {
  test.each([
    ["Tài khoản này đang chạy", "This account is already running"],
    ["Đang chạy 3/5 game", "Running 3/5 games"],
    // the limit refusal is recognised whatever follows the count
    ["Đã mở tối đa 12 game cùng lúc, hãy dừng bớt một game", "At most 12 games can run at the same time; stop one of them first"],
    ["Đã mở tối đa 7 game cùng lúc!", "At most 7 games can run at the same time; stop one of them first"],
    // one game: no plural
    ["Đã mở tối đa 1 game cùng lúc", "Only one game can run at a time"],
    ["Đã mở tối đa 1 game cùng lúc, hãy dừng bớt một game", "Only one game can run at a time; stop it first"],
    ["Đã mở tối đa 1 game cùng lúc!", "Only one game can run at a time; stop it first"],
    ["Đã mở tối đa 2 game cùng lúc", "At most 2 games can run at the same time"],
    // other texts go through the page dictionary
    ["Không kết nối được máy chủ", "Cannot connect to the server"],
    ["Lỗi lạ", "Lỗi lạ"],
  ])("%s", (vi, en) => {
    expect(gameText(vi, true)).toBe(en);
  });

  test("Vietnamese pages keep the text", () => {
    expect(gameText("Tài khoản này đang chạy", false)).toBe("Tài khoản này đang chạy");
  });

  test("its own dictionary is part of the page's", () => {
    for (const entry of GAME_DICTIONARY) expect(DICTIONARY).toContainEqual(entry);
  });
});
