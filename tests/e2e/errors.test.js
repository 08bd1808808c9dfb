// Failures the player sees: a launcher that stops answering, a service that is down.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { assertCleanText, environment, openPage, screenshot, waitFor } from "./lib/harness.js";
import { addAccount, closedDialog, expectText, openTab, row } from "./lib/ui.js";
import { expectNoSeriousA11y } from "./lib/a11y.js";

const env = environment();
let page;

before(async () => {
  await env.setUp();
  page = await openPage(env.browser, env.launcher.url("vi"));
  await addAccount(page, "demo", "demo123");
});
after(() => env.tearDown());

test("a launcher that stops answering: commands say so, the last drawing stays, and the page recovers", async () => {
  const before = await page.locator("#status-text").innerText();
  await page.route("**/api/**", (route) => route.abort("connectionrefused"));

  await page.click("#play");
  await expectText(page.locator("#play-error-text"), "Launcher không phản hồi");
  assert.equal(await page.locator("#play-nologin").isHidden(), true, "no guest start offered: the service was never asked");
  await expectText(page.locator("#play-label"), "VÀO GAME", "the play button after the failed request");
  assert.equal(await page.locator("#play").isDisabled(), false);

  await openTab(page, "accounts");
  await page.click("#acc-add");
  await page.fill("#acc-user", "khach");
  await page.fill("#acc-pass", "x");
  await page.click("#acc-save");
  await expectText(page.locator("#acc-error"), "Launcher không phản hồi");
  await page.click("#modal-close");
  await closedDialog(page);

  await page.waitForTimeout(3200); // failed polls
  assert.equal(await page.locator("#status-text").innerText(), before);
  assert.equal(await row(page, "owned:demo").count(), 1);
  await screenshot(page, "launcher-gone-vi");
  await assertCleanText(page);

  await page.unroute("**/api/**");
  await env.launcher.api("/api/accounts/save", { username: "demo", password: "", title: "Về lại", originalId: "owned:demo" });
  await expectText(row(page, "owned:demo").locator(".tag-title"), "Về lại", "the polled change");
});

async function serviceDown() {
  if (env.sim.proc) await env.sim.stop();
}

test("a service that is down: the game start offers to play without login", async () => {
  const r = row(page, "owned:demo");
  const instances = async () => (await env.launcher.api("/api/state")).body.instances;
  // the first game uses up the token the password check left, so the next start must ask the service
  await r.locator(".acc-play").click();
  await expectText(r.locator(".acc-play"), "■ Dừng", "the first game", 20000);
  await r.locator(".acc-play").click();
  await waitFor("the first game to end", async () => (await instances()).length === 0, 20000);
  await expectText(r.locator(".acc-play"), "▶ Vào game");

  await serviceDown();
  await r.locator(".acc-play").click();
  await page.locator("#play-error").waitFor({ state: "visible", timeout: 60000 });
  await expectText(page.locator("#play-error-text"), "Không kết nối được máy chủ");
  assert.equal(await page.locator("#play-nologin").isVisible(), true);
  await expectText(page.locator("#play-nologin"), "Vào game không tự đăng nhập");
  await expectText(r.locator(".acc-play"), "▶ Vào game");
  await screenshot(page, "service-down-play-vi");
  await expectNoSeriousA11y(page, "the play error offering a start without login");
  await assertCleanText(page);

  // without a login the game needs nothing from the service
  await page.click("#play-nologin");
  await waitFor("the guest game", async () => (await instances()).some((i) => i.id === "guest"), 30000);
  assert.equal(await page.locator("#play-error").isHidden(), true);
  await page.locator('.acc-other[data-id="guest"] button').click();
  await waitFor("the guest game to end", async () => (await instances()).length === 0, 20000);
});

test("a service that is down: the password check says so", async () => {
  await serviceDown();
  await openTab(page, "accounts");
  await page.click("#acc-add");
  await page.fill("#acc-user", "demo2");
  await page.fill("#acc-pass", "demo123");
  await page.click("#acc-save");
  await expectText(
    page.locator("#acc-error"),
    "Không kết nối được máy chủ nên chưa kiểm tra được mật khẩu. Hãy kiểm tra mạng rồi thử lại.",
    "save error",
    60000, // the launcher tries every origin before it gives up
  );
  await screenshot(page, "service-down-save-vi");
  await expectNoSeriousA11y(page, "the add dialog with its error");
  await page.click("#modal-close");
  await closedDialog(page);
  await assertCleanText(page);
});

test("the service back: the password check passes again", async () => {
  await env.sim.start();
  await row(page, "owned:demo").locator('[data-act="edit"]').click();
  await page.fill("#acc-pass", "demo123");
  await page.click("#acc-save");
  await closedDialog(page);
});
