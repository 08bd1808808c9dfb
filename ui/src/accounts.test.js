// @vitest-environment jsdom
// The accounts list keeps its rows and the keyboard focus across polls.
import { beforeEach, describe, expect, test } from "vitest";
import { createAccountsTab } from "./accounts.js";
import { setLanguage } from "./i18n.js";

const acc = (name, more = {}) => ({ id: "owned:" + name, username: name, kind: "owned", addedAt: 1, lastUsed: 0, ...more });
const state = (accounts, more = {}) => ({ accounts, instances: [], maxInstances: 5, flashFound: true, lastUsedId: "", highlight: "", autoRunning: {}, ...more });

function tab(sent = [], reply = async () => ({ ok: true })) {
  document.body.innerHTML = `
    <button id="acc-add"></button><button id="acc-import"></button>
    <p id="acc-why" hidden></p><ul id="acc-list"></ul><p id="acc-hint"></p>`;
  const idle = async () => ({ ok: true });
  return createAccountsTab({
    api: { post: (path, body) => (sent.push([path, body]), reply()) },
    modal: {},
    refresh: idle,
    tabs: { select() {} },
    playColumn: { hideError() {}, showError() {} },
    locale: "vi-VN",
  });
}

const rowOf = (id) => document.querySelector(`.acc-row[data-id="owned:${id}"]`);
const ids = () => [...document.querySelectorAll(".acc-row")].map((r) => r.dataset.id.slice("owned:".length));

describe("the list redrawn from a new state", () => {
  beforeEach(() => {
    document.body.innerHTML = "";
  });

  const before = state([acc("an"), acc("binh"), acc("chi")]);
  test.each([
    ["another row changes", state([acc("an", { lastUsed: 100 }), acc("binh"), acc("chi")], { lastUsedId: "owned:an" }), ["an", "binh", "chi"]],
    ["a row is added above", state([acc("dung"), acc("an"), acc("binh"), acc("chi")]), ["dung", "an", "binh", "chi"]],
    ["another row is removed", state([acc("binh"), acc("chi")]), ["binh", "chi"]],
    ["the rows change order", state([acc("chi"), acc("an"), acc("binh")]), ["chi", "an", "binh"]],
    ["the focused row moves up", state([acc("binh"), acc("an"), acc("chi")]), ["binh", "an", "chi"]],
    ["the row itself changes", state([acc("an"), acc("binh", { title: "DY" }), acc("chi")], { instances: [{ id: "owned:binh", username: "binh" }] }), ["an", "binh", "chi"]],
  ])("%s: the focused button keeps the focus", (_, after, order) => {
    const accounts = tab();
    accounts.draw(before);
    const row = rowOf("binh");
    const edit = row.querySelector('[data-act="edit"]');
    edit.focus();
    expect(document.activeElement).toBe(edit);

    accounts.draw(after);
    expect(ids()).toEqual(order);
    expect(rowOf("binh")).toBe(row);
    expect(document.activeElement).toBe(edit);
  });

  test("a row whose data did not change keeps its node and content; a changed one is updated in place", () => {
    const accounts = tab();
    accounts.draw(before);
    const [an, binh] = [rowOf("an"), rowOf("binh")];
    const anName = an.querySelector(".acc-name");
    accounts.draw(state([acc("an"), acc("binh")], { instances: [{ id: "owned:binh", username: "binh" }] }));
    expect(rowOf("an").querySelector(".acc-name")).toBe(anName);
    expect(rowOf("binh")).toBe(binh);
    expect(binh.classList.contains("running")).toBe(true);
    expect(binh.querySelector(".acc-play").textContent).toBe("■ Dừng");
    expect(rowOf("chi")).toBeNull();
  });

  test("a row's buttons: play and the icons; a shared account cannot be shared again", () => {
    const accounts = tab();
    accounts.draw(state([acc("an"), { ...acc("chi"), id: "shared:chi", kind: "shared" }]));
    const shown = (row) => [...row.querySelectorAll("button")].map((b) => [b.textContent, b.getAttribute("aria-label")]);
    expect(shown(rowOf("an"))).toEqual([["▶ Vào game", null], ["🔗", "Chia sẻ"], ["✏️", "Sửa"], ["🗑", "Xoá"]]);
    expect(shown(document.querySelector('.acc-row[data-id="shared:chi"]'))).toEqual([["▶ Vào game", null], ["✏️", "Sửa"], ["🗑", "Xoá"]]);
    accounts.draw(state([acc("an", { lastUsed: 5 })]));
    expect(shown(rowOf("an"))).toEqual([["▶ Vào game", null], ["🔗", "Chia sẻ"], ["✏️", "Sửa"], ["🗑", "Xoá"]]);
  });

  test("the reason a play cannot start is written out and describes the disabled buttons", () => {
    const accounts = tab();
    accounts.draw(state([acc("an"), acc("binh")], { maxInstances: 1, instances: [{ id: "owned:an", username: "an" }] }));
    const why = document.getElementById("acc-why");
    expect(why.hidden).toBe(false);
    expect(why.textContent).toBe("Đã mở tối đa 1 game cùng lúc");
    const play = rowOf("binh").querySelector(".acc-play");
    expect(play.getAttribute("aria-disabled")).toBe("true");
    expect(play.getAttribute("aria-describedby")).toBe("acc-why");
    expect(rowOf("an").querySelector(".acc-play").hasAttribute("aria-describedby")).toBe(false);

    accounts.draw(state([acc("an"), acc("binh")], { maxInstances: 2, instances: [{ id: "owned:an", username: "an" }] }));
    expect(why.hidden).toBe(true);
    expect(play.hasAttribute("aria-disabled")).toBe(false);
    expect(play.hasAttribute("aria-describedby")).toBe(false);
  });

  test("a play button that cannot act keeps its place in the Tab order and does nothing when pressed", () => {
    const sent = [];
    const accounts = tab(sent);
    accounts.draw(state([acc("an"), acc("binh")], { maxInstances: 1, instances: [{ id: "owned:an", username: "an" }] }));
    const play = rowOf("binh").querySelector(".acc-play");
    expect(play.disabled).toBe(false);
    play.focus();
    play.click();
    expect(sent).toEqual([]);
    expect(document.activeElement).toBe(play);
  });

  test("a guest game's stop button keeps the focus while the stop is on its way", async () => {
    const sent = [];
    let answer;
    const accounts = tab(sent, () => new Promise((r) => (answer = r)));
    const s = state([acc("an")], { instances: [{ id: "guest", username: "" }] });
    accounts.draw(s);
    const stopButton = () => document.querySelector('.acc-other[data-id="guest"] button');
    stopButton().focus();
    stopButton().click();
    expect(sent).toEqual([["/api/stop", { id: "guest" }]]);
    expect(stopButton().textContent).toBe("Đang dừng…");
    expect(stopButton().getAttribute("aria-disabled")).toBe("true");
    expect(document.activeElement).toBe(stopButton());
    stopButton().click(); // heard once
    expect(sent.length).toBe(1);
    answer({ ok: true });
    await Promise.resolve();
    await Promise.resolve();
    expect(document.activeElement).toBe(stopButton());
    expect(stopButton().textContent).toBe("■ Dừng");
  });

  test("in English the reason is English", () => {
    setLanguage("en");
    try {
      const accounts = tab();
      accounts.draw(state([acc("an"), acc("binh"), acc("chi")], { maxInstances: 2, instances: [{ id: "owned:an", username: "an" }, { id: "owned:binh", username: "binh" }] }));
      expect(document.getElementById("acc-why").textContent).toBe("At most 2 games can run at the same time");
      expect(rowOf("chi").querySelector(".acc-play").title).toBe("At most 2 games can run at the same time");
    } finally {
      setLanguage("vi");
    }
  });
});
