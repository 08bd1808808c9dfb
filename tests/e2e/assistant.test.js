// The assistant journey against the launcher, the simulated service and the stand-in
// projector: two characters in game, single runs, queues, the board, the history,
// a closed game stopping its queue, and the panel's choices kept by the launcher.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { assertCleanText, environment, openPage, screenshot, waitFor } from "./lib/harness.js";
import { expectText, openTab } from "./lib/ui.js";
import { DEMO, SECOND, launcherState, showCharacter as show, twoGamesRunning } from "./lib/games.js";

const env = environment();
let page;
const SLOW = 15000; // a watch pass and a status poll, 3 s each, with room

before(async () => {
  await env.setUp();
  page = await twoGamesRunning(env, { vip: 1 });
});
after(() => env.tearDown());

const state = () => launcherState(env);
const row = (kind) => page.locator(`.au-row[data-kind="${kind}"]`);
const showCharacter = (id) => show(page, id, ".au-row", SLOW);

test("the catalogue is grouped and searchable", async () => {
  await showCharacter(DEMO);
  const sections = await page.locator(".au-sec").evaluateAll((els) => els.map((e) => e.dataset.sec));
  assert.deepEqual(sections, ["quest", "daily", "boss", "dungeon", "life"]);
  await page.fill(".au-search", "CAU CA");
  assert.deepEqual(await page.locator(".au-row").evaluateAll((els) => els.map((e) => e.dataset.kind)), ["fishing"]);
  await page.fill(".au-search", "");
  await expectText(row("nine_boss").locator(".au-vip"), "🔒 VIP 5+");
  await assertCleanText(page);
});

test("one kind runs: its step, statistics and log move with the service's clock, then it stops", async () => {
  await showCharacter(DEMO);
  await row("chores").locator(".au-go").click();
  await expectText(page.locator(".au-status-head"), /^Việc vặt hằng ngày Đang chạy/, "the status box", SLOW);
  await expectText(page.locator(".au-step"), "Đang làm việc vặt");
  await env.sim.control("advance", { seconds: 31 });
  if (!(await page.locator(".au-log").count())) await page.click(".au-logbtn");
  await expectText(page.locator(".au-stats"), "2 xong", "the statistics", SLOW);
  assert.equal(await page.locator(".au-status .au-lines li").count() >= 2, true);
  await waitFor("the running maps", async () => (await state()).autoRunning?.[DEMO] === "Việc vặt hằng ngày", SLOW);
  await screenshot(page, "auto-single-vi");
  await page.click(".au-stop");
  await expectText(page.locator(".au-status-state"), "Đã dừng", "the stopped run", SLOW);
});

test("ticked kinds run as a queue for both characters; skip, cancel and clear", async () => {
  await showCharacter(DEMO);
  for (const kind of ["quests", "fishing"]) await row(kind).locator(".au-tick input").click();
  await expectText(page.locator(".au-picks-line"), /^2 việc: 1\. Nhiệm vụ chính tuyến → 2\. Câu cá/);
  await page.click(".au-targets summary");
  await page.click('.au-tlist label:has-text("Tất cả nhân vật") input');
  await page.click(".au-targets summary");
  await expectText(page.locator(".au-run"), "▶ Chạy 2 mục × 2");
  await page.click(".au-run");
  await expectText(page.locator(".au-queue-head"), /^🗂 Hàng đợi 0\/2/, "the queue", SLOW);
  await waitFor("both queues", async () => {
    const q = (await state()).autoQueues ?? {};
    return q[DEMO]?.active && q[SECOND]?.active;
  });
  await expectText(page.locator("#auto-board .board-count"), "● 2/2 đang chạy", "the board", SLOW);
  await screenshot(page, "auto-queue-two-vi");

  await page.click(".au-skip");
  await expectText(page.locator(".au-qitem").first(), "⏭ Nhiệm vụ chính tuyến", "the skipped item", SLOW);
  await page.click(".au-cancel");
  await expectText(page.locator(".au-qnote-all"), "Đã huỷ hàng đợi", "the cancelled queue", SLOW);
  await page.click(".au-clear");
  await page.locator(".au-queue").waitFor({ state: "detached" });
  await page.click(".au-unpick");
  await page.click(".au-targets summary"); // back to the selected character only
  await page.click('.au-tlist label:has-text("Tất cả nhân vật") input');
  await page.click(".au-targets summary");
  await page.click(`#auto-board .board-row[data-id="${SECOND}"] .board-stop`);
  await waitFor("the second queue to end", async () => (await state()).autoQueues?.[SECOND]?.active !== true, SLOW);
  await assertCleanText(page);
});

test("a failed run shows in the history with its log", async () => {
  await showCharacter(DEMO);
  await row("treasure").locator(".au-go").click();
  await expectText(page.locator(".au-status-head"), /^Đào kho báu Đang chạy/, "the run", SLOW);
  // the run fails at its third 15-second step of the service's clock
  await waitFor(
    "the failed run",
    async () => {
      await env.sim.control("advance", { seconds: 15 });
      await page.waitForTimeout(3500); // one status poll of the page
      return (await page.locator(".au-status-state").innerText()) === "Dừng do lỗi";
    },
    SLOW * 2,
  );
  const first = page.locator(".au-hrow").first();
  await expectText(first.locator(".au-hname"), "Đào kho báu", "the newest history row", SLOW);
  await first.locator(".au-hline").click();
  await first.locator(".au-runlog li").first().waitFor({ timeout: SLOW });
  await first.scrollIntoViewIfNeeded();
  await screenshot(page, "auto-history-vi");
  await assertCleanText(page);
});

test("the panel's choices come back after a reload", async () => {
  await showCharacter(DEMO);
  await row("fishing").locator(".au-pin").click();
  await row("sweep").locator(".au-tick input").click();
  await waitFor("the saved choices", async () => {
    const { body } = await env.launcher.api("/api/auto/prefs");
    return body.prefs?.pins?.includes("fishing") && body.prefs?.picks?.[DEMO]?.includes("sweep");
  });
  await page.reload();
  await showCharacter(DEMO);
  assert.equal(await page.locator(".au-sec").first().getAttribute("data-sec"), "pin");
  await expectText(page.locator(".au-picks-line"), /^1 việc: 1\. Quét phụ bản/);
  await page.click(".au-unpick");
  await row("fishing").locator(".au-pin").click();
});

test("English texts of the tab", async () => {
  const en = await openPage(env.browser, env.launcher.url("en"));
  await openTab(en, "auto");
  await en.locator(".au-row").first().waitFor({ timeout: SLOW });
  await expectText(en.locator('.au-sec[data-sec="quest"] .au-sec-title'), "▾ 📜 Quests");
  await expectText(en.locator("#auto-board .board-title"), "▾ 👥 All characters");
  await expectText(en.locator(".au-r-picks .au-hint"), /^Tick the ☐ box/);
  await screenshot(en, "auto-en");
  await assertCleanText(en);
  await en.close();
});

test("closing the game stops its queue", async () => {
  await showCharacter(SECOND);
  await row("quests").locator(".au-tick input").click();
  await row("fishing").locator(".au-tick input").click();
  await page.click(".au-run");
  await waitFor("the queue", async () => (await state()).autoQueues?.[SECOND]?.active === true, SLOW);
  await env.launcher.api("/api/stop", { id: SECOND });
  const q = await waitFor("the stopped queue", async () => {
    const queue = (await state()).autoQueues?.[SECOND];
    return queue?.active === false ? queue : null;
  }, SLOW);
  // Whichever sees the end first names it: the watch finding the game gone, the service saying the
  // character left, or the service refusing the first item's start when it arrived after the game's end
  // (a slow start, as under Wine on a busy machine).
  assert.match(q.note, /^(Game đã đóng, hàng đợi dừng|Nhân vật đã thoát game, hàng đợi dừng|Nhân vật chưa vào game)$/);
  // the tab drops the character at its next poll
  await waitFor("one character left", async () => (await page.locator(".au-char option").count()) === 1, SLOW);
  await expectText(page.locator(".au-char option"), /demo/, "the remaining character");
});
