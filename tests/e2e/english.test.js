// The page in English: its own texts, the launcher's messages (numbers kept), the
// built-in news, links of the service domain, and the text-size keys.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { assertCleanText, environment, openPage, screenshot, waitFor } from "./lib/harness.js";
import { addAccount, closedDialog, dialogTitle, expectText, openTab, row, text } from "./lib/ui.js";

// No news from the service: the launcher keeps its six built-in items.
const env = environment({
  launcherJson: {
    notice: "Máy chủ đang bảo trì",
    news: [],
    links: {
      register: "https://kalmiro.example.com/register.html",
      guide: "https://help.kalmiro.example.com/guide?lang=vi#start",
      discord: "https://kalmiro.example.com/discord",
      donate: "http://kalmiro.example.com/donate",
    },
  },
});
let page;

before(async () => {
  await env.setUp();
  page = await openPage(env.browser, env.launcher.url("en"));
});
after(() => env.tearDown());

test("the page's own texts are English", async () => {
  assert.equal(await page.evaluate(() => document.documentElement.lang), "en");
  await expectText(page.locator("#status-text"), "Server online · 128 players online", "status line");
  await expectText(page.locator("#play-label"), "PLAY");
  const { flashFound } = (await env.launcher.api("/api/state")).body;
  await expectText(page.locator("#play-sub"), flashFound ? "Play without automatic login" : "FlashPlayer.exe is missing next to the launcher");
  assert.deepEqual(
    await page.locator(".tab").evaluateAll((tabs) => tabs.map((t) => t.textContent.trim())),
    ["📰 News", "👤 Accounts", "🤖 Assistant", "🖱️ Auto click"],
  );
  assert.deepEqual(
    await page.locator(".links a").evaluateAll((as) => as.map((a) => a.textContent.trim().slice(1))),
    ["Register", "Support the server", "Discord", "Guide"],
  );
  await expectText(page.locator("#settings-btn"), "⚙ Settings");
  assert.equal(await page.getAttribute("#modal-close", "aria-label"), "Close");
  // the click tab translates its help itself
  assert.match(await page.locator("#tab-click .help").textContent(), /^\s*Each point is clicked/);
  await assertCleanText(page);
});

test("built-in news and the notice are translated", async () => {
  await expectText(page.locator("#notice"), "The server is under maintenance");
  const titles = await page.locator(".news-title").allInnerTexts();
  assert.deepEqual(titles, [
    "Newcomer gift: free orange and purple divine-beast pets",
    "System handbook: 108 guides on pets, gear, dungeons, arena and bosses",
    "Library expanded: 15 story chapters, maps and the pet encyclopedia",
    "Pet encyclopedia: habitats, capture difficulty and skills of 181 species",
    "Daily online rewards: 5 Golden Festival milestones",
    "New Kalmiro homepage launched",
  ]);
  assert.deepEqual((await page.locator(".news-date").allInnerTexts()).slice(0, 2), ["24/10", "24/10"]);
  await screenshot(page, "news-en");
});

test("links of the service domain open in the page language", async () => {
  const opened = () => env.launcher.openedAddresses().slice(1);
  const cases = [
    ['.links a[data-link="register"]', "https://kalmiro.example.com/register.html?lang=en"],
    ['.links a[data-link="guide"]', "https://help.kalmiro.example.com/guide?lang=en#start"],
    ['.links a[data-link="discord"]', "https://kalmiro.example.com/discord"],
    ['.links a[data-link="donate"]', "http://kalmiro.example.com/donate"],
    [".news-item >> nth=5", /^http:\/\/127\.0\.0\.1:27811\/s\/home\/index\.html\/?#?$/],
  ];
  for (const [selector, want] of cases) {
    const n = opened().length;
    await page.click(selector);
    const got = await waitFor(selector, () => opened()[n]);
    if (want instanceof RegExp) assert.match(got, want);
    else assert.equal(got, want);
  }
  assert.equal(page.url().startsWith(env.launcher.origin), true, "the page itself never navigates");
});

test("the launcher's messages are translated, numbers in place", async () => {
  await openTab(page, "accounts");
  await expectText(page.locator(".acc-empty"), "No saved accounts yet. Click ＋ Add to log in quickly, or paste a share link from a friend.");

  await page.click("#acc-add");
  assert.equal(await dialogTitle(page), "Add account");
  await page.fill("#acc-user", "demo");
  await page.fill("#acc-pass", "wrong");
  await page.click("#acc-save");
  await expectText(page.locator("#acc-error"), "Wrong username or password.");

  // a status the service has no sentence for becomes the refusal with its code
  await env.sim.faultAll({ kind: "status", code: 418, body: "", path: "/account/api/launcher-token" });
  try {
    await page.fill("#acc-pass", "demo123");
    await page.click("#acc-save");
    await expectText(page.locator("#acc-error"), "The server refused the request (code 418)");
    await screenshot(page, "add-refused-en");
  } finally {
    await env.sim.clearFaults();
  }
  await page.click("#acc-save");
  await closedDialog(page);
  await row(page, "owned:demo").waitFor();
  await expectText(row(page, "owned:demo").locator(".acc-meta"), "Last used: never");
  await expectText(row(page, "owned:demo").locator(".acc-play"), "▶ Play");
  assert.equal(await row(page, "owned:demo").locator('[data-act="share"]').getAttribute("title"), "Share");

  await row(page, "owned:demo").locator('[data-act="share"]').click();
  assert.equal(await dialogTitle(page), "Share demo");
  await expectText(page.locator("#share-keys"), "No links yet.");
  await page.click("#share-create");
  await expectText(page.locator(".share-key").first(), /^\(no note\) Created: .+ · Used: never Revoke$/);
  await screenshot(page, "share-en");
  await page.click("#modal-close");
  await closedDialog(page);
  await screenshot(page, "accounts-en");
  await assertCleanText(page);
});

test("text size follows the keys and is saved", async () => {
  await page.click("#settings-btn");
  await expectText(page.locator('#ui-scale option[value="0"]'), "Automatic (100%)");
  // the stored settings leave out a zero scale
  const saved = async () => (await env.launcher.api("/api/state")).body.settings.uiScale ?? 0;

  await page.keyboard.press("Control+Equal");
  await waitFor("115 saved", async () => (await saved()) === 115);
  assert.equal(await page.inputValue("#ui-scale"), "115");
  const rz = () => page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue("--rz").trim());
  assert.equal(await rz(), "1.150");

  await page.keyboard.press("Control+Minus");
  await page.keyboard.press("Control+Minus");
  await waitFor("90 saved", async () => (await saved()) === 90);
  assert.equal(await rz(), "0.900");

  // Alt turns the keys off
  await page.keyboard.press("Control+Alt+Equal");
  await page.waitForTimeout(500);
  assert.equal(await saved(), 90);

  await page.keyboard.press("Control+0");
  await waitFor("automatic saved", async () => (await saved()) === 0);
  assert.equal(await page.inputValue("#ui-scale"), "0");
  await screenshot(page, "settings-en");
  assert.match(await text(page.locator("#settings .hint:not(#support-note)")), /^FPS and language apply from the next game start\./);
});

test("switching the language saves it and reloads the page in Vietnamese", async () => {
  await page.selectOption("#lang", "vi");
  await page.waitForURL(/lang=vi/);
  await expectText(page.locator("#play-label"), "VÀO GAME");
  assert.equal((await env.launcher.api("/api/state")).body.settings.lang, "vi");
  assert.equal(new URLSearchParams(new URL(page.url()).hash.slice(1)).get("k"), env.launcher.key);
});
