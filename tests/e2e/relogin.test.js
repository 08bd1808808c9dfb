// Automatic re-login against the launcher, the simulated service and the stand-in
// projector, in real time: switched on in the assistant tab, a dropped character's
// game is closed, reopened into the chosen character and line, and its assistant
// restarts; an account whose character was never known gives up with a note.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { assertCleanText, environment, openPage, screenshot, waitFor } from "./lib/harness.js";
import { expectText } from "./lib/ui.js";
import { expectNoSeriousA11y } from "./lib/a11y.js";
import { DEMO, SECOND, launcherState, showCharacter as show, twoGamesRunning } from "./lib/games.js";

const env = environment();
let page;
// The drop is noticed within two watch passes; the first reopen waits 40 s more.
const REOPEN = 75000;

before(async () => {
  await env.setUp();
  page = await twoGamesRunning(env);
});
after(() => env.tearDown());

const state = () => launcherState(env);
// The box of the shown account; below it, other accounts waiting to log back in have rows with their own
// switch and status (the second account's, while its game is closed).
const MAIN = "#relogin-box > .rl:first-child";
const box = () => page.locator(MAIN);
const status = () => box().locator(".rl-status");
const showCharacter = (p, id) => show(p, id, `${MAIN} .rl-main`);

const pid = async (id) => (await state()).instances.find((i) => i.id === id)?.pid;

test("switched on: a dropped character comes back into the chosen character and line, and its assistant resumes", async () => {
  // The second account is never known by character: the service reports its session offline.
  await env.sim.control("session", { username: "demo2", offline: true });
  assert.equal((await env.launcher.api("/api/relogin/save", { id: SECOND, on: true, charId: 0, lineId: 0, resume: false })).body.ok, true);

  await showCharacter(page, DEMO);
  assert.equal(await box().locator(".rl-main input").isChecked(), false);
  await box().locator(".rl-main input").check();
  await box().locator(".rl-resume").waitFor();
  assert.equal(await box().locator(".rl-resume input").isChecked(), true, "a never-saved setting resumes");
  await waitFor("the character list", async () => (await box().locator(".rl-select").first().locator("option").count()) === 3, 15000);
  await box().locator(".rl-select").nth(0).selectOption("1002");
  await box().locator(".rl-select").nth(1).selectOption("2");
  await expectText(status(), "Sẽ vào lại: Miro · Line 2");
  await waitFor("the stored setting", async () => {
    const s = (await env.launcher.api("/api/relogin/get", { id: DEMO })).body.setting;
    return s.on && s.charId === 1002 && s.lineId === 2 && s.resume;
  });
  await screenshot(page, "relogin-on-vi");
  await expectNoSeriousA11y(page, "the re-login box switched on");

  assert.equal((await env.launcher.api("/api/auto/start", { id: DEMO, kind: "quests", params: {} })).body.ok, true);
  await waitFor("the running assistant seen by the watch", async () => (await state()).autoRunning?.[DEMO] !== undefined, 10000);
  await waitFor("the second account seen in game", async () => (await state()).autoChars?.[SECOND] !== undefined, 10000);
  const before = await pid(DEMO);

  await env.sim.control("drop", { username: "demo" });
  await env.sim.control("drop", { username: "demo2" });
  await expectText(status(), "⚠ Mất kết nối, sắp tự đăng nhập lại", "the lost note", 15000);
  await screenshot(page, "relogin-lost-vi");
  await expectText(status(), /^(⏳ Đang mở lại game và tự đăng nhập|✔ Đã tự đăng nhập lại)$/, "the reopen", REOPEN);
  await expectText(status(), "✔ Đã tự đăng nhập lại", "the return", 20000);
  await screenshot(page, "relogin-back-vi");
  assert.notEqual(await pid(DEMO), before, "a new game");
  await waitFor("the chosen character in game", async () => (await state()).autoChars?.[DEMO] === "Miro", 10000);

  await waitFor("the assistant restarted", async () => (await state()).autoQueues?.[DEMO]?.items?.[0]?.kind === "quests", 40000);
  const queue = (await state()).autoQueues[DEMO];
  assert.equal(queue.active, true);
  await waitFor("the service running it", async () => (await state()).autoRunning?.[DEMO] !== undefined, 10000);
  await assertCleanText(page);
});

test("a character that was never known gives up with a note, in both languages", async () => {
  await showCharacter(page, SECOND);
  const note = "✖ Chưa biết nhân vật để vào lại, hãy chọn nhân vật ở mục Tự đăng nhập lại";
  await expectText(status(), note, "the give-up note", REOPEN);
  assert.equal(await box().locator(".rl-status.rl-bad").count(), 1);
  await screenshot(page, "relogin-failed-vi");
  await expectNoSeriousA11y(page, "the re-login box that gave up");
  assert.equal((await state()).instances.filter((i) => i.id === SECOND).length, 1, "its game is left alone");

  const en = await openPage(env.browser, env.launcher.url("en"));
  await showCharacter(en, SECOND);
  await expectText(en.locator(`${MAIN} .rl-status`), "✖ No character known to re-enter; choose one in the re-login box");
  await expectText(en.locator(`${MAIN} .rl-main`), "🔁 Log back in by itself when the connection drops");
  await screenshot(en, "relogin-failed-en");
  await expectNoSeriousA11y(en, "the re-login box that gave up, in English");
  await assertCleanText(en);
  await en.close();

  // Switched off, the note goes.
  await box().locator(".rl-main input").uncheck();
  await waitFor("the note gone", async () => (await state()).relogin?.[SECOND] === undefined, 10000);
  assert.equal(await status().count(), 0);
});
