// Failures the player sees: a launcher that stops answering, a service that is down.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { assertCleanText, environment, openPage, screenshot, waitFor } from "./lib/harness.js";
import { addAccount, closedDialog, expectText, openTab, row } from "./lib/ui.js";

const env = environment();
let page;

before(async () => {
  await env.setUp();
  page = await openPage(env.browser, env.launcher.url("vi"));
  await addAccount(page, "demo", "demo123");
});
after(() => env.tearDown());

async function playRoute() {
  const { status } = await env.launcher.api("/api/play", { id: "nobody", noLogin: false });
  return status !== 404;
}

test("a launcher that stops answering: commands say so, the last drawing stays, and the page recovers", async () => {
  const before = await page.locator("#status-text").innerText();
  await page.route("**/api/**", (route) => route.abort("connectionrefused"));

  await page.click("#play");
  await expectText(page.locator("#play-error-text"), "Launcher không phản hồi");
  assert.equal(await page.locator("#play-nologin").isHidden(), true, "no guest start offered: the service was never asked");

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

test("a service that is down: the password check and the game start say so", async (t) => {
  await env.sim.stop();
  try {
    await openTab(page, "accounts");
    await page.click("#acc-add");
    await page.fill("#acc-user", "demo2");
    await page.fill("#acc-pass", "demo123");
    await page.click("#acc-save");
    await expectText(
      page.locator("#acc-error"),
      "Không kết nối được máy chủ nên chưa kiểm tra được mật khẩu. Hãy kiểm tra mạng rồi thử lại.",
      "save error",
    );
    await screenshot(page, "service-down-save-vi");
    await page.click("#modal-close");
    await closedDialog(page);

    if (!(await playRoute())) {
      t.skip("the launcher has no /api/play yet: the play error box cannot be reached");
      return;
    }
    // the account's game needs a login token: the service is asked and cannot be reached
    await row(page, "owned:demo").locator(".acc-play").click();
    await expectText(page.locator("#play-error-text"), "Không kết nối được máy chủ");
    assert.equal(await page.locator("#play-nologin").isVisible(), true);
    await expectText(page.locator("#play-nologin"), "Vào game không tự đăng nhập");
    await screenshot(page, "service-down-play-vi");
    await assertCleanText(page);
  } finally {
    await env.sim.start();
  }
});
