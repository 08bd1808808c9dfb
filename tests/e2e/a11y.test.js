// Keyboard and screen-reader use of the page, checked with axe-core: every main view and every
// dialog in both languages, with and without a game running.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { environment, openPage, screenshot, waitFor } from "./lib/harness.js";
import { expectNoSeriousA11y } from "./lib/a11y.js";
import { addAccount, closedDialog, dialogTitle, expectText, openTab, row } from "./lib/ui.js";
import { DEMO, launcherState, requireProjector, showCharacter } from "./lib/games.js";

const env = environment();
const LANGS = ["vi", "en"];
const pages = {};

before(async () => {
  // A click sequence kept from an earlier run, so the auto-click tab shows its point controls.
  const data = env.launcher.dataDir;
  mkdirSync(data, { recursive: true });
  const steps = [{ x: 0.25, y: 0.5, waitMs: 700 }, { x: 0.5, y: 0.125, waitMs: 1000 }];
  writeFileSync(join(data, "autoclick.json"), JSON.stringify({ spots: { [DEMO]: { steps, loops: 3 } } }));
  await env.setUp();
  await requireProjector(env);
  pages.vi = await openPage(env.browser, env.launcher.url("vi"));
  await addAccount(pages.vi, "demo", "demo123", "DY");
  assert.equal((await env.launcher.api("/api/share/create", { id: DEMO, label: "Lan" })).body.ok, true);
  pages.en = await openPage(env.browser, env.launcher.url("en"));
});
after(() => env.tearDown());

async function dialog(page, open, label, ready = null) {
  await open();
  await dialogTitle(page);
  if (ready) await page.locator(ready).first().waitFor();
  await expectNoSeriousA11y(page, label);
  await page.keyboard.press("Escape");
  await closedDialog(page);
}

for (const lang of LANGS) {
  test(`${lang}: the views and dialogs without a game`, async () => {
    const page = pages[lang];
    await openTab(page, "news");
    await page.locator("#news li").first().waitFor();
    await expectNoSeriousA11y(page, `${lang} news`);

    await openTab(page, "accounts");
    await row(page, DEMO).waitFor();
    await expectNoSeriousA11y(page, `${lang} accounts`);

    const r = row(page, DEMO);
    await dialog(page, () => page.click("#acc-add"), `${lang} add dialog`);
    await dialog(page, () => r.locator('[data-act="edit"]').click(), `${lang} edit dialog`);
    await dialog(page, () => r.locator('[data-act="delete"]').click(), `${lang} delete dialog`);
    await dialog(page, () => r.locator('[data-act="share"]').click(), `${lang} share dialog`, ".share-key");
    await dialog(page, () => page.click("#acc-import"), `${lang} import dialog`);

    // A play that the launcher does not answer shows the error box.
    await page.route("**/api/play", (route) => route.abort("connectionrefused"));
    await page.click("#play");
    await page.locator("#play-error").waitFor();
    await expectNoSeriousA11y(page, `${lang} play error`);
    await page.unroute("**/api/play");
    await page.click("#play-error-close");

    await page.click("#settings-btn");
    await page.locator("#settings").waitFor();
    await expectNoSeriousA11y(page, `${lang} settings panel`);
    await screenshot(page, `a11y-settings-${lang}`);
    await page.keyboard.press("Escape");
    await page.locator("#settings").waitFor({ state: "hidden" });

    // A play that cannot start says why in words, and the button points at them.
    await page.route("**/api/state", async (route) => {
      const response = await route.fetch();
      await route.fulfill({ response, json: { ...(await response.json()), flashFound: false } });
    });
    await openTab(page, "accounts");
    const why = page.locator("#acc-why");
    await why.waitFor();
    await expectText(why, lang === "en" ? "FlashPlayer.exe is missing next to the launcher" : "Thiếu FlashPlayer.exe cạnh launcher");
    assert.equal(await r.locator(".acc-play").getAttribute("aria-describedby"), "acc-why");
    assert.equal(await r.locator(".acc-play").getAttribute("aria-disabled"), "true");
    await expectNoSeriousA11y(page, `${lang} accounts with the play disabled`);
    await screenshot(page, `a11y-play-why-${lang}`);
    // Waits for a poll still in the handler: removed under it, the poll would be answered twice.
    await page.unrouteAll({ behavior: "wait" });
    await why.waitFor({ state: "hidden" });
  });
}

test("the tab strip by keyboard: arrows, Home and End move and show; Tab leaves the strip for the panel", async () => {
  const page = pages.vi;
  await openTab(page, "news");
  const selected = () => page.locator('.tab[aria-selected="true"]').getAttribute("data-tab");
  const focused = () => page.evaluate(() => document.activeElement?.dataset.tab ?? document.activeElement?.id);
  await page.focus('.tab[data-tab="news"]');
  for (const [key, want] of [["ArrowRight", "accounts"], ["ArrowRight", "auto"], ["End", "click"], ["ArrowRight", "news"], ["ArrowLeft", "click"], ["Home", "news"], ["ArrowRight", "accounts"]]) {
    await page.keyboard.press(key);
    assert.equal(await selected(), want, key);
    assert.equal(await focused(), want, key);
    await page.locator("#tab-" + want).waitFor();
  }
  assert.equal(await page.locator('.tab[tabindex="0"]').count(), 1);
  await screenshot(page, "a11y-tab-focus-vi");
  await page.keyboard.press("Tab");
  assert.equal(await focused(), "tab-accounts", "the panel itself, which is a Tab stop of its own");
  await page.keyboard.press("Tab");
  assert.equal(await focused(), "acc-add", "the first control of the accounts panel");
  await screenshot(page, "a11y-focus-vi");
});

test("the views with a game running, in both languages", async () => {
  // A row's control keeps the keyboard focus while its row changes over several polls.
  const page = pages.vi;
  await openTab(page, "accounts");
  await row(page, DEMO).locator('[data-act="edit"]').focus();
  assert.equal((await env.launcher.api("/api/play", { id: DEMO, noLogin: false })).body.ok, true);
  await waitFor("the game", async () => (await launcherState(env)).instances?.some((i) => i.id === DEMO && !i.starting), 20000);
  await row(page, DEMO).locator(".acc-play.stop").waitFor();
  await page.waitForTimeout(3200); // two more polls
  assert.equal(await page.evaluate(() => document.activeElement?.dataset.act), "edit", "the focus left the row's edit button");
  assert.equal(await row(page, DEMO).locator('[data-act="edit"]').evaluate((b) => b === document.activeElement), true);
  // The re-login box with its choices shown.
  assert.equal((await env.launcher.api("/api/relogin/save", { id: DEMO, on: true, charId: 0, lineId: 0, resume: true })).body.ok, true);
  for (const lang of LANGS) {
    const page = pages[lang];
    await openTab(page, "accounts");
    await row(page, DEMO).locator(".acc-play.stop").waitFor();
    await expectNoSeriousA11y(page, `${lang} accounts with a game`);
    await screenshot(page, `a11y-accounts-${lang}`);

    await showCharacter(page, DEMO, ".au-row");
    await page.locator("#relogin-box .rl-select").first().waitFor();
    await expectNoSeriousA11y(page, `${lang} assistant and re-login box`);
    await page.locator(".au-row .au-more").first().click();
    await expectNoSeriousA11y(page, `${lang} assistant with a kind's details open`);
    await screenshot(page, `a11y-auto-${lang}`);

    await openTab(page, "click");
    await page.locator(".click-row .click-point").first().waitFor();
    await expectNoSeriousA11y(page, `${lang} auto-click`);
    await screenshot(page, `a11y-click-${lang}`);
  }
  assert.equal((await env.launcher.api("/api/relogin/save", { id: DEMO, on: false, charId: 0, lineId: 0, resume: true })).body.ok, true);

  // Stopped by keyboard: the row's button keeps the focus through "Đang dừng…" to "▶ Vào game".
  await openTab(page, "accounts");
  const action = row(page, DEMO).locator(".acc-play");
  await action.focus();
  await page.keyboard.press("Enter");
  await expectText(action, "▶ Vào game", "the stopped game's button", 20000);
  assert.equal(await action.evaluate((b) => b === document.activeElement), true, "the focus left the row's button");
});
