// The page without a key works on its built-in sample and never calls the launcher;
// browser habits that do not fit a launcher are switched off.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { assertCleanText, environment, screenshot } from "./lib/harness.js";
import { expectText, openTab } from "./lib/ui.js";

const env = environment();
let page;
const apiCalls = [];

before(async () => {
  await env.setUp();
  const context = await env.browser.newContext({ viewport: { width: 1000, height: 640 } });
  page = await context.newPage();
  page.problems = [];
  page.on("pageerror", (e) => page.problems.push(e.message));
  page.on("request", (r) => {
    if (new URL(r.url()).pathname.startsWith("/api/")) apiCalls.push(r.url());
  });
  await page.goto(env.launcher.origin + "/#lang=vi");
});
after(() => env.tearDown());

test("without a key the page shows its sample and asks the launcher nothing", async () => {
  await expectText(page.locator("#status-text"), "Máy chủ hoạt động · 128 người online");
  await openTab(page, "accounts");
  assert.equal(await page.locator(".acc-row").count(), 2);
  await expectText(page.locator(".acc-summary-head"), "Đang chạy 2/5 game");
  await expectText(page.locator("#auto-stop-all"), /^■ Dừng trợ thủ \(hoanglong: .+\)$/);
  await page.waitForTimeout(2000); // a poll or two
  assert.deepEqual(apiCalls, []);
  await screenshot(page, "demo-vi");
  await assertCleanText(page);
});

test("the mouse wheel with Ctrl steps the text size, at most one step per 150 ms", async () => {
  const scale = () => page.inputValue("#ui-scale");
  await page.mouse.move(600, 300);
  await page.keyboard.down("Control");
  await page.mouse.wheel(0, -100);
  await page.mouse.wheel(0, -100); // too soon after the first
  await page.waitForTimeout(300);
  assert.equal(await scale(), "115");
  await page.mouse.wheel(0, 100);
  await page.waitForTimeout(300);
  await page.mouse.wheel(0, 100);
  await page.keyboard.up("Control");
  assert.equal(await scale(), "90");
  await page.keyboard.press("Control+0");
  assert.equal(await scale(), "0");
});

test("context menu, reload, print and find are switched off", async () => {
  const prevented = (selector, make) =>
    page.evaluate(
      ([sel, src]) => !document.querySelector(sel).dispatchEvent(new Function("return " + src)()),
      [selector, make],
    );
  const menu = "new MouseEvent('contextmenu', { bubbles: true, cancelable: true })";
  const key = (k, ctrl) => `new KeyboardEvent('keydown', { key: '${k}', ctrlKey: ${ctrl}, bubbles: true, cancelable: true })`;
  assert.equal(await prevented("#news", menu), true);
  await page.click("#acc-add");
  assert.equal(await prevented("#acc-user", menu), false, "fields keep their menu for copy and paste");
  await page.click("#modal-close");
  for (const [k, ctrl] of [["F5", false], ["r", true], ["p", true], ["f", true], ["R", true]]) {
    assert.equal(await prevented("body", key(k, ctrl)), true, k);
  }
  assert.equal(await prevented("body", key("r", false)), false, "plain letters still type");
});
