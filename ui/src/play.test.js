import { describe, expect, test } from "vitest";
import { playModel, stopAllModel } from "./play.js";
import { newsDate, newsModel } from "./news.js";
import { footMessage } from "./footer.js";

const accounts = [
  { id: "owned:an", username: "an", kind: "owned" },
  { id: "shared:chi", username: "chi", kind: "shared" },
];

describe("playModel", () => {
  test.each([
    ["idle, nothing used", { accounts, lastUsedId: "" }, false, ["VÀO GAME", "Vào game không tự đăng nhập", false]],
    ["idle, last account known", { accounts, lastUsedId: "shared:chi" }, false, ["VÀO GAME", "Tài khoản: chi", false]],
    ["last account deleted", { accounts, lastUsedId: "owned:gone" }, false, ["VÀO GAME", "Vào game không tự đăng nhập", false]],
    ["no projector", { accounts, lastUsedId: "owned:an", flashFound: false }, false, ["VÀO GAME", "Thiếu FlashPlayer.exe cạnh launcher", false]],
    ["in flight", { accounts, lastUsedId: "owned:an" }, true, ["ĐANG MỞ…", "Tài khoản: an", true]],
    ["running wins", { accounts, lastUsedId: "owned:an", running: true, flashFound: false }, true, ["ĐANG CHẠY", "Đóng launcher không tắt game", true]],
  ])("%s", (_, state, inFlight, [label, sub, disabled]) => {
    expect(playModel(state, inFlight)).toMatchObject({ label, sub, disabled });
  });
});

describe("stopAllModel", () => {
  test.each([
    ["none", {}, null],
    ["one", { "owned:an": "Săn boss" }, ["■ Dừng trợ thủ (an: Săn boss)", "an: Săn boss"]],
    [
      "several, one without a saved account",
      { "owned:an": "Săn boss", "owned:ghost": "Câu cá" },
      ["■ Dừng 2 trợ thủ", "an: Săn boss\nowned:ghost: Câu cá"],
    ],
  ])("%s", (_, autoRunning, want) => {
    const m = stopAllModel({ accounts, autoRunning });
    expect(m && [m.text, m.tooltip]).toEqual(want);
  });
});

describe("news", () => {
  test.each([
    ["2026-10-24", "24/10"],
    ["2026-1-4", "2026-1-4"],
    ["24/10", "24/10"],
    ["", ""],
    [undefined, ""],
  ])("date %j", (date, want) => {
    expect(newsDate(date)).toBe(want);
  });

  const config = {
    notice: "Bảo trì lúc 9 giờ",
    noticeEn: "Maintenance at 9",
    news: [
      { date: "2026-10-24", title: "Tin một", titleEn: "News one", url: "https://a" },
      { date: "2026-10-23", title: "Tin hai", url: "" },
    ],
  };

  test("English takes the server's English where there is one", () => {
    expect(newsModel(config, true)).toEqual({
      notice: "Maintenance at 9",
      items: [
        { date: "24/10", title: "News one", url: "https://a" },
        { date: "23/10", title: "Tin hai", url: "" },
      ],
    });
    expect(newsModel(config, false).items.map((i) => i.title)).toEqual(["Tin một", "Tin hai"]);
    expect(newsModel({ ...config, noticeEn: "" }, true).notice).toBe("Bảo trì lúc 9 giờ");
  });

  test("an English notice alone shows nothing", () => {
    expect(newsModel({ notice: "", noticeEn: "Only English", news: [] }, true)).toEqual({ notice: "", items: [] });
  });
});

test.each([
  [{ updating: "downloading" }, "Launcher không phản hồi", ["Không lưu được cài đặt", ": ", "Launcher không phản hồi"]],
  [{ updating: "downloading" }, "", ["Đang tải bản launcher mới…"]],
  [{ updating: "ready" }, "", ["Đã tải bản mới, sẽ dùng ở lần mở launcher tiếp theo"]],
  [{ updating: "" }, "", []],
  [null, "", []],
])("footMessage %j %j", (state, error, want) => {
  expect(footMessage(state, error)).toEqual(want);
});
