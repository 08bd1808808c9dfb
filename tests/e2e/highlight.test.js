// A share link opened outside the page: a second launcher imports it, hands over
// to the running one and ends; the page shows the new account highlighted.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { WINDOWS, assertCleanText, winPath, environment, openPage, screenshot, waitFor } from "./lib/harness.js";
import { expectText, row } from "./lib/ui.js";

const env = environment();
let page;

before(async () => {
  await env.setUp();
  page = await openPage(env.browser, env.launcher.url("vi"));
});
after(() => env.tearDown());

test("an account imported by a second launcher is highlighted on the accounts tab", async () => {
  const saved = await env.launcher.api("/api/accounts/save", { username: "demo", password: "demo123", title: "", originalId: "" });
  assert.equal(saved.body.ok, true, JSON.stringify(saved.body));
  const share = await env.launcher.api("/api/share/create", { id: "owned:demo", label: "ngoài" });
  assert.equal(share.body.ok, true, JSON.stringify(share.body));
  await row(page, "owned:demo").waitFor({ state: "attached" });
  assert.equal(await page.locator("#tab-news").isVisible(), true, "the page starts on the news tab");

  let second;
  if (WINDOWS) {
    // as a click on the link does: the shell finds the handler this launcher registered
    second = await env.launcher.openThroughHandler(share.body.link);
    assert.equal(second.command, `"${winPath(env.launcher.bin)}" "%1"`, "the registered handler");
    assert.equal(second.box, "Kalmirô", "the second launcher's box: " + second.output);
  } else {
    second = await env.launcher.runAgain([share.body.link.replace(/^klmr:/, "KLMR:")]);
  }
  assert.equal(second.code, 0, second.output);

  const r = row(page, "shared:demo");
  await waitFor("the highlighted row", async () => (await r.count()) === 1 && (await r.getAttribute("class")).includes(" hl"));
  assert.equal(await page.locator("#tab-accounts").isVisible(), true, "the page switched to the accounts tab");
  assert.equal(await page.locator('.tab[data-tab="accounts"]').getAttribute("aria-selected"), "true");
  assert.equal(await row(page, "owned:demo").getAttribute("class"), "acc-row", "only the new account is marked");
  await expectText(r.locator(".tag-shared"), "được chia sẻ");
  await screenshot(page, "highlight-vi");

  // the mark stays through later polls, and a tab switch is not forced again
  await page.click('.tab[data-tab="news"]');
  await page.waitForTimeout(3200);
  assert.equal(await page.locator("#tab-news").isVisible(), true);
  assert.match(await r.getAttribute("class"), / hl/);
  await assertCleanText(page);
});
