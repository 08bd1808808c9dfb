// @vitest-environment jsdom
// The re-login box against a launcher whose replies arrive when the test says so.
import { beforeEach, describe, expect, test } from "vitest";
import { READ_RETRY_MS, createReloginBox } from "./relogin.js";
import { setLanguage } from "./i18n.js";

// Every request waits for the test to answer it, in any order.
function fakeLauncher() {
  const calls = [];
  const api = {
    post: (path, body) =>
      new Promise((resolve) => {
        calls.push({ path, body, answer: resolve });
      }),
  };
  const next = (path) => calls.find((c) => c.path === path && !c.done);
  async function answer(path, reply) {
    await settle();
    const c = next(path);
    if (!c) throw new Error("no request to " + path);
    c.done = true;
    c.answer(reply);
    await settle();
    return c.body;
  }
  return { api, calls, answer, sent: (path) => calls.filter((c) => c.path === path).map((c) => c.body) };
}

const settle = () => new Promise((r) => setTimeout(r, 0));
const SELECTED = { instances: [{ id: "acc", username: "anna" }], relogin: {} };
const READ = { ok: true, setting: { on: false, charId: 0, lineId: 0, resume: true }, view: null, chars: [], lines: [], supported: true };

function setup(state = SELECTED, id = "acc") {
  document.body.innerHTML = `<div id="box"></div>`;
  const launcher = fakeLauncher();
  let clock = 1000;
  const box = createReloginBox({ api: launcher.api, container: document.getElementById("box"), now: () => clock });
  const draw = () => box.draw(state, { id, shown: true });
  return { launcher, box, draw, advance: (ms) => (clock += ms), main: () => document.querySelector("#box .rl-main input") };
}

function tick(el, checked) {
  el.checked = checked;
  el.dispatchEvent(new Event("change"));
}

describe("the re-login box", () => {
  beforeEach(() => setLanguage("vi"));

  test("a failed first read is tried again, and nothing can be changed until one succeeds", async () => {
    const { launcher, box, draw, advance, main } = setup();
    draw();
    await launcher.answer("/api/relogin/get", { ok: false, error: "Launcher không phản hồi" });
    expect(main().disabled).toBe(true);
    draw();
    expect(launcher.sent("/api/relogin/get")).toHaveLength(1); // not at every poll
    advance(READ_RETRY_MS);
    draw();
    await launcher.answer("/api/relogin/get", { ...READ, setting: { on: true, charId: 7, lineId: 2, resume: false } });
    expect(box.current().setting).toEqual({ on: true, charId: 7, lineId: 2, resume: false });
    expect(main().disabled).toBe(false);
  });

  test("a read that answers after the player's change does not undo it", async () => {
    const { launcher, box, draw } = setup();
    draw();
    await launcher.answer("/api/relogin/get", READ);
    tick(document.querySelector("#box .rl-main input"), true);
    // the save finds no characters and reads again; meanwhile the player unticks resume
    await launcher.answer("/api/relogin/save", { ok: true, setting: { on: true, charId: 0, lineId: 0, resume: true } });
    expect(launcher.sent("/api/relogin/get")).toHaveLength(2);
    tick(document.querySelector("#box .rl-resume input"), false);
    await launcher.answer("/api/relogin/get", { ...READ, setting: { on: true, charId: 0, lineId: 0, resume: true } });
    expect(box.current().setting.resume).toBe(false);
    const last = await launcher.answer("/api/relogin/save", { ok: true, setting: { on: true, charId: 0, lineId: 0, resume: false } });
    expect(last).toEqual({ id: "acc", on: true, charId: 0, lineId: 0, resume: false });
    expect(box.current().setting.resume).toBe(false);
  });

  test.each([
    ["stored as sent", { on: true, charId: 0, lineId: 0, resume: true }, true, ""],
    ["not stored (the launcher kept it off)", { on: false, charId: 0, lineId: 0, resume: false }, false, "Không lưu được"],
  ])("the box shows what the save reply says was stored: %s", async (_, stored, on, error) => {
    const { launcher, box, draw, main } = setup();
    draw();
    await launcher.answer("/api/relogin/get", { ...READ, chars: [{ id: 1, name: "A", level: 9 }] });
    tick(main(), true);
    await launcher.answer("/api/relogin/save", { ok: true, setting: stored });
    expect(box.current().setting.on).toBe(on);
    expect(box.current().saveError).toBe(error);
    expect(main().checked).toBe(on);
  });

  test("an account whose relaunch is pending without a game shows with its note and can be switched off", async () => {
    const state = {
      instances: [],
      accounts: [{ id: "gone", username: "bao", title: "Bảo" }],
      relogin: { gone: { on: true, phase: "lost", note: "Chưa vào lại được, sẽ thử lại (game cũ chưa đóng được)", tries: 1, charId: 5, charName: "B", lineId: 1 } },
    };
    const { launcher, draw } = setup(state, "");
    draw();
    const row = document.querySelector('#box .rl-other[data-id="gone"]');
    expect(row.textContent).toContain("Bảo");
    expect(row.querySelector(".rl-status").textContent).toBe("⚠ Chưa vào lại được, sẽ thử lại (game cũ chưa đóng được)");
    tick(row.querySelector("input"), false);
    await launcher.answer("/api/relogin/get", { ...READ, setting: { on: true, charId: 5, lineId: 1, resume: true } });
    const sent = await launcher.answer("/api/relogin/save", { ok: true, setting: { on: false, charId: 5, lineId: 1, resume: true } });
    expect(sent).toEqual({ id: "gone", on: false, charId: 5, lineId: 1, resume: true });
  });

  test("the waiting list is in English on the English page", () => {
    setLanguage("en");
    const state = { instances: [], accounts: [], relogin: { x: { on: true, phase: "failed", note: "Đã thử nhiều lần mà chưa vào lại được, bạn hãy tự mở lại game" } } };
    const { draw } = setup(state, "");
    draw();
    expect(document.querySelector("#box .rl-waiting-head").textContent).toBe("Waiting to log back in (game closed):");
    expect(document.querySelector("#box .rl-status").textContent).toBe("✖ Tried many times without getting back in; please open the game yourself");
  });
});
