// Starting and stopping games from the page. Needs the launcher's play and stop
// routes and a stand-in projector next to the launcher.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { assertCleanText, environment, onlyOn, openPage, screenshot, waitFor, windowTitles } from "./lib/harness.js";
import { addAccount, expectText, openTab, row } from "./lib/ui.js";
import { requireProjector } from "./lib/games.js";
import { expectNoSeriousA11y } from "./lib/a11y.js";

const env = environment();
let page;

before(async () => {
  await env.setUp();
  await requireProjector(env);
  page = await openPage(env.browser, env.launcher.url("vi"));
  await addAccount(page, "demo", "demo123");
});
after(() => env.tearDown());

const instances = async () => (await env.launcher.api("/api/state")).body.instances;

test("an account's game starts and stops from its row", async () => {
  const r = row(page, "owned:demo");
  await r.locator(".acc-play").click();
  await expectText(r.locator(".acc-play"), "■ Dừng", "the row's button");
  await expectText(r.locator(".tag-running"), "Đang chạy");
  await expectText(page.locator(".acc-summary-head"), "Đang chạy 1/5 game");
  assert.match(await r.getAttribute("class"), /running/);
  await expectText(page.locator("#play-label"), "ĐANG CHẠY", "the play button: the last-used account runs");
  await expectText(page.locator("#play-sub"), "Đóng launcher không tắt game");
  assert.equal(await page.locator("#play").isDisabled(), true);
  await screenshot(page, "running-vi");
  await assertCleanText(page);

  await r.locator(".acc-play").click();
  await waitFor("the game to end", async () => (await instances()).length === 0, 20000);
  await expectText(r.locator(".acc-play"), "▶ Vào game");
  await expectText(page.locator("#play-sub"), "Tài khoản: demo");
});

test("a guest game is listed apart and stops from the summary", async () => {
  await page.locator("#play-nologin").evaluate((b) => b.click()); // the same request as the error box offers
  await waitFor("the guest game", async () => (await instances()).some((i) => i.id === "guest"), 20000);
  await openTab(page, "accounts");
  const guest = page.locator('.acc-other[data-id="guest"]');
  await expectText(guest.locator(".acc-other-name"), "Khách (không tự đăng nhập)");
  await guest.locator("button").click();
  await waitFor("the guest game to end", async () => (await instances()).length === 0, 20000);
});

test("running texts in English", async () => {
  const en = await openPage(env.browser, env.launcher.url("en"));
  await openTab(en, "accounts");
  await row(en, "owned:demo").locator(".acc-play").click();
  await expectText(en.locator(".acc-summary-head"), "Running 1/5 games");
  await expectText(row(en, "owned:demo").locator(".acc-play"), "■ Stop");
  await screenshot(en, "running-en");
  await row(en, "owned:demo").locator(".acc-play").click();
  await waitFor("the game to end", async () => (await instances()).length === 0, 20000);
  await en.close();
});

test("a password changed at the service is asked for again", async () => {
  await env.sim.control("account", { username: "demo", password: "matkhau-moi" });
  const r = row(page, "owned:demo");
  await expectText(r.locator(".acc-play"), "▶ Vào game", "the row after the last game");
  await openTab(page, "news");
  await page.evaluate(() => document.querySelector('.acc-row[data-id="owned:demo"] .acc-play').click());

  const said = "Mật khẩu đã lưu của tài khoản demo không còn đúng (có thể mật khẩu đã được đổi). Hãy nhập lại mật khẩu.";
  await page.locator("#modal").waitFor({ timeout: 30000 });
  assert.equal(await page.locator("#modal-title").innerText(), "Nhập lại mật khẩu");
  assert.equal(await page.locator("#tab-accounts").isVisible(), true, "the accounts tab comes forward");
  await expectText(page.locator("#acc-error"), said);
  await expectText(page.locator("#play-error-text"), said);
  assert.equal(await page.locator("#play-nologin").isHidden(), true, "the service answered: no network trouble");
  assert.equal(await page.evaluate(() => document.activeElement.id), "acc-pass");
  assert.equal(await page.getAttribute("#acc-pass", "placeholder"), "Nhập mật khẩu hiện tại");
  await screenshot(page, "reentry-vi");
  await expectNoSeriousA11y(page, "the password re-entry dialog over the play error");

  await page.click("#acc-save");
  await expectText(page.locator("#acc-error"), "Nhập mật khẩu hiện tại của tài khoản");
  await page.fill("#acc-pass", "matkhau-moi");
  await page.press("#acc-pass", "Enter");
  await page.locator("#modal").waitFor({ state: "hidden" });

  await r.locator(".acc-play").click();
  await expectText(r.locator(".acc-play"), "■ Dừng", "the game with the new password", 20000);
  await r.locator(".acc-play").click();
  await waitFor("the game to end", async () => (await instances()).length === 0, 20000);
  await assertCleanText(page);
});

test("the saved account keeps no password in clear", () => {
  const file = readFileSync(join(env.launcher.dataDir, "accounts.json"), "utf8");
  assert.match(file, /"demo"/, "the account is in the file");
  assert.equal(file.includes("demo123"), false, "the password is in clear:\n" + file);
});

test("five games at most: a sixth is refused until one stops", async () => {
  const ids = [];
  for (let n = 2; n <= 6; n++) {
    const username = `nhanvat${n}`;
    await env.sim.control("account", { username, password: `mk-${n}` });
    const saved = await env.launcher.api("/api/accounts/save", { username, password: `mk-${n}`, title: "", originalId: "" });
    assert.equal(saved.body.ok, true, JSON.stringify(saved.body));
  }
  for (const id of ["owned:demo", "owned:nhanvat2", "owned:nhanvat3", "owned:nhanvat4", "owned:nhanvat5"]) {
    const played = await env.launcher.api("/api/play", { id, noLogin: false });
    assert.equal(played.body.ok, true, `${id}: ${JSON.stringify(played.body)}`);
    ids.push(id);
  }
  await waitFor("five games", async () => (await instances()).filter((i) => !i.starting).length === 5, 60000);
  const sixth = await env.launcher.api("/api/play", { id: "owned:nhanvat6", noLogin: false });
  assert.equal(sixth.body.ok, false, JSON.stringify(sixth.body));
  assert.equal(sixth.body.error, "Đã mở tối đa 5 game cùng lúc, hãy dừng bớt một game");
  assert.equal((await instances()).length, 5);

  for (const id of ids) await env.launcher.api("/api/stop", { id });
  await waitFor("the games to end", async () => (await instances()).length === 0, 30000);
});

test(
  "a game's window carries the account's window title",
  { skip: onlyOn("windows", "the stand-in projector opens a window only on Windows") },
  async () => {
    const saved = await env.launcher.api("/api/accounts/save", { username: "demo", password: "", title: "Nhà DY", originalId: "owned:demo" });
    assert.equal(saved.body.ok, true, JSON.stringify(saved.body));
    assert.equal((await windowTitles()).includes("Nhà DY"), false, "a window had the title before the game");
    const played = await env.launcher.api("/api/play", { id: "owned:demo", noLogin: false });
    assert.equal(played.body.ok, true, JSON.stringify(played.body));
    await waitFor("the game window's title", async () => (await windowTitles()).includes("Nhà DY"), 30000);

    await env.launcher.api("/api/stop", { id: "owned:demo" });
    await waitFor("the game to end", async () => (await instances()).length === 0, 20000);
    await waitFor("the game window to close", async () => !(await windowTitles()).includes("Nhà DY"), 10000);
  },
);
