// @vitest-environment jsdom
// The all-characters board's stop and skip buttons show what the launcher refused.
import { beforeEach, describe, expect, test } from "vitest";
import { createBoard } from "./auto-board.js";
import { setLanguage } from "./i18n.js";

const STATE = {
  instances: [
    { id: "a", username: "anna" },
    { id: "b", username: "bao" },
  ],
  autoRunning: { a: "Nhiệm vụ", b: "Boss" },
  autoQueues: { a: { items: [{ kind: "quests", state: "running" }], current: 0, active: true } },
  autoChars: { a: "Anna", b: "Bao" },
};

function board(replies) {
  document.body.innerHTML = `<div id="auto-board"></div>`;
  const sent = [];
  const b = createBoard({
    api: { post: async (path, body) => (sent.push([path, body.id]), replies[path + " " + body.id] ?? { ok: true }) },
    refresh: async () => {},
    prefs: { get: () => ({ boardClosed: false }), change() {} },
    select() {},
  });
  b.draw(STATE);
  return sent;
}

const settle = () => new Promise((r) => setTimeout(r, 0));
const alertText = () => document.querySelector("#auto-board [role=alert]")?.textContent ?? null;
const click = (sel) => document.querySelector(`#auto-board ${sel}`).click();

describe("board actions", () => {
  beforeEach(() => setLanguage("vi"));

  test.each([
    ["stop", `.board-row[data-id="a"] .board-stop`, { "/api/auto/stop a": { ok: false, error: "Trợ thủ không chạy" } }, "Trợ thủ không chạy"],
    ["skip", `.board-row[data-id="a"] .board-skip`, { "/api/auto/queue/skip a": { ok: false } }, "Máy chủ không phản hồi"],
    [
      "stop all, each refusal named",
      ".board-stop-all",
      { "/api/auto/stop a": { ok: false, message: "Hết phiên" }, "/api/auto/stop b": { ok: false, error: "Lỗi" } },
      "Anna: Hết phiên · Bao: Lỗi",
    ],
    ["stop accepted", `.board-row[data-id="b"] .board-stop`, {}, null],
  ])("%s", async (_, button, replies, want) => {
    board(replies);
    click(button);
    await settle();
    expect(alertText()).toBe(want);
    expect(document.querySelector("#auto-board").textContent).not.toContain("null");
  });

  test("the refusal shows in English on the English page, and the next action clears it", async () => {
    setLanguage("en");
    const sent = board({ "/api/auto/queue/skip a": { ok: false } });
    click(`.board-row[data-id="a"] .board-skip`);
    await settle();
    expect(alertText()).toBe("The server does not respond");
    click(`.board-row[data-id="b"] .board-stop`);
    await settle();
    expect(alertText()).toBe(null);
    expect(sent).toEqual([["/api/auto/queue/skip", "a"], ["/api/auto/stop", "b"]]);
  });
});
