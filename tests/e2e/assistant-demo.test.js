// The assistant tab on the page's built-in sample (no key): the whole tab can be
// tried without a game service. Screenshots of each part of the tab in both languages.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { assertCleanText, environment, screenshot } from "./lib/harness.js";
import { expectText, openTab, text } from "./lib/ui.js";
import { expectNoSeriousA11y } from "./lib/a11y.js";

const env = environment();
const pages = {};

async function demoPage(lang) {
  const context = await env.browser.newContext({ viewport: { width: 1000, height: 640 } });
  const page = await context.newPage();
  page.setDefaultTimeout(5000);
  page.problems = [];
  page.on("pageerror", (e) => page.problems.push(e.message));
  page.on("request", (r) => {
    if (new URL(r.url()).pathname.startsWith("/api/")) page.problems.push("asked the launcher: " + r.url());
  });
  await page.goto(env.launcher.origin + "/#lang=" + lang);
  await openTab(page, "auto");
  await page.locator(".au-row").first().waitFor();
  return page;
}

before(async () => {
  await env.setUp();
  pages.vi = await demoPage("vi");
  pages.en = await demoPage("en");
});
after(() => env.tearDown());

const row = (page, kind) => page.locator(`.au-row[data-kind="${kind}"]`);

test("a queue runs for the first character and the board lists both", async () => {
  const page = pages.vi;
  await expectText(page.locator(".au-charline"), "LongVũ · Lv52 · VIP 2");
  await expectText(page.locator(".au-status-head"), /^Nhiệm vụ chính Đang chạy/);
  await expectText(page.locator(".au-queue-head"), /^🗂 Hàng đợi 0\/2/);
  assert.equal(await page.locator(".au-qitem.current").getAttribute("data-kind"), "quests");
  await expectText(row(page, "quests").locator(".au-state"), "● Đang chạy");
  await expectText(row(page, "chores").locator(".au-state"), "Hàng đợi");
  assert.equal(await row(page, "fishing").locator(".au-go").isDisabled(), true, "no single start while a run goes on");
  await expectText(page.locator("#auto-board .board-count"), "● 1/2 đang chạy");
  assert.deepEqual(await page.locator("#auto-board .board-sub").allInnerTexts(), ["● Nhiệm vụ chính · Đang đi tới Rừng Sương", "Đang rảnh"]);
  await screenshot(page, "auto-board-vi");
  await expectNoSeriousA11y(page, "the assistant tab with its status, queue and board");
  await assertCleanText(page);
});

test("sections follow the fixed groups; search ignores accents; a locked kind says what it needs", async () => {
  const page = pages.vi;
  const sections = await page.locator(".au-sec").evaluateAll((els) => els.map((e) => e.dataset.sec));
  assert.deepEqual(sections, ["quest", "daily", "boss", "dungeon", "event", "life", "other"]);
  await page.fill(".au-search", "BAT PET");
  assert.deepEqual(await page.locator(".au-row").evaluateAll((els) => els.map((e) => e.dataset.kind)), ["catch_pet"]);
  await page.fill(".au-search", "không có việc này");
  await expectText(page.locator(".au-empty"), "Không tìm thấy trợ thủ nào.");
  await page.fill(".au-search", "");
  const locked = row(page, "boss_line");
  await expectText(locked.locator(".au-vip"), "🔒 VIP 3+");
  assert.equal(await locked.locator(".au-tick input").isDisabled(), true);
  await locked.locator(".au-more").click();
  await expectText(locked.locator(".au-need"), "Cần VIP 3 trở lên");
  await locked.locator(".au-more").click();
});

test("a pinned kind moves to the top section only", async () => {
  const page = pages.vi;
  await row(page, "fishing").locator(".au-pin").click();
  assert.equal(await page.locator(".au-sec").first().getAttribute("data-sec"), "pin");
  assert.equal(await page.locator('.au-row[data-kind="fishing"]').count(), 1);
  await row(page, "fishing").locator(".au-pin").click();
  assert.notEqual(await page.locator(".au-sec").first().getAttribute("data-sec"), "pin");
});

test("by keyboard: a tick and a pin keep the focus while the list redraws", async () => {
  const page = pages.vi;
  const focusedIn = () => page.evaluate(() => [document.activeElement?.closest("[data-kind]")?.dataset.kind, document.activeElement?.className || document.activeElement?.type]);
  await row(page, "fishing").locator(".au-tick input").focus();
  await page.keyboard.press("Space");
  await expectText(page.locator(".au-picks-line"), /Câu cá/);
  assert.deepEqual(await focusedIn(), ["fishing", "checkbox"]);
  await page.keyboard.press("Space");
  await expectText(page.locator(".au-r-picks .au-hint"), /^Tích ô ☐/);
  assert.deepEqual(await focusedIn(), ["fishing", "checkbox"]);
  // pinned, the kind moves to the top section: its pin keeps the focus there
  await row(page, "fishing").locator(".au-pin").focus();
  await page.keyboard.press("Enter");
  assert.equal(await page.locator(".au-sec").first().getAttribute("data-sec"), "pin");
  assert.deepEqual(await focusedIn(), ["fishing", "au-pin on"]);
  await page.keyboard.press("Enter");
  assert.notEqual(await page.locator(".au-sec").first().getAttribute("data-sec"), "pin");
  assert.deepEqual(await focusedIn(), ["fishing", "au-pin"]);
});

test("the queue is skipped, cancelled and cleared", async () => {
  const page = pages.vi;
  await page.click(".au-skip");
  await expectText(page.locator(".au-qitem").first(), "⏭ Nhiệm vụ chính");
  await page.click(".au-cancel");
  await expectText(page.locator(".au-qnote-all"), "Đã huỷ hàng đợi");
  await page.click(".au-clear");
  await page.locator(".au-queue").waitFor({ state: "detached" });
});

test("ticked kinds run as a queue for both characters, with the parameters chosen", async () => {
  const page = pages.vi;
  if (await page.locator(".au-stop").count()) await page.click(".au-stop"); // a run left by the skip
  const pet = row(page, "catch_pet");
  await pet.locator(".au-more").click();
  await pet.locator("details.multi summary").first().click();
  await pet.locator(".au-osearch input").fill("ho da");
  assert.deepEqual(await pet.locator(".au-opt:visible").allInnerTexts(), ["Rồng nước", "Rùa đá"]);
  await pet.locator('.au-opt:has-text("Rồng nước") input').click();
  await expectText(pet.locator(".au-sum").first(), "Đã chọn 1");
  await expectNoSeriousA11y(page, "a kind's parameters with a searchable option list");
  for (const kind of ["catch_pet", "fishing"]) await row(page, kind).locator(".au-tick input").click();
  await expectText(page.locator(".au-picks-line"), /^2 việc: 1\. Bắt pet → 2\. Câu cá/);
  await page.click(".au-targets summary");
  await page.click('.au-tlist label:has-text("Tất cả nhân vật") input');
  await expectText(page.locator(".au-targets summary"), /Tất cả \(2\)$/);
  await expectNoSeriousA11y(page, "the chooser of the characters to run for");
  await expectText(page.locator(".au-run"), "▶ Chạy 2 mục × 2");
  await page.click(".au-run");
  await expectText(page.locator(".au-queue-head"), /^🗂 Hàng đợi 0\/2/);
  await expectText(page.locator("#auto-board .board-count"), "● 2/2 đang chạy");
  await page.click(".au-targets summary"); // fold the chooser for the picture
  await screenshot(page, "auto-queue-two-vi");
  await assertCleanText(page);
});

test("picks are saved as a preset and loaded again", async () => {
  const page = pages.vi;
  await page.click(".au-save");
  assert.equal(await page.inputValue(".au-pname"), "Chuỗi hằng ngày");
  await expectNoSeriousA11y(page, "the preset name form");
  await page.fill(".au-pname", "Sáng");
  await page.press(".au-pname", "Enter");
  await expectText(page.locator(".au-preset"), "Sáng 2 ▶ ✕");
  await page.click(".au-unpick");
  await expectText(page.locator(".au-r-picks .au-hint"), /^Tích ô ☐/);
  await page.click(".au-pload");
  await expectText(page.locator(".au-picks-line"), /^2 việc: 1\. Bắt pet → 2\. Câu cá/);
  await page.click(".au-pdel");
  await expectText(page.locator(".au-pdel"), "Xoá?");
  await page.click(".au-pdel");
  assert.equal(await page.locator(".au-preset").count(), 0);
});

test("the other character is chosen from the board; a single run shows its log; history opens a run's log", async () => {
  const page = pages.vi;
  await page.click('#auto-board .board-row[data-id="shared:minhthu"] .board-stop');
  await page.click('#auto-board .board-row[data-id="shared:minhthu"] .board-name');
  await expectText(page.locator(".au-charline"), "ThuMinh · Lv37 · VIP 0");
  await page.locator(".au-clear").click();
  await row(page, "quiz").locator(".au-go").click();
  await expectText(page.locator(".au-status-head"), /^Đố vui Đang chạy/);
  await page.click(".au-logbtn");
  await page.locator(".au-status .au-lines li").first().waitFor();
  await screenshot(page, "auto-single-vi");
  await page.click(".au-stop");
  await expectText(page.locator(".au-status-state"), "Đã dừng");
  await page.locator(".au-hist-head").scrollIntoViewIfNeeded();
  const first = page.locator(".au-hrow").first();
  await first.locator(".au-hline").click();
  await first.locator(".au-runlog li").first().waitFor();
  await first.scrollIntoViewIfNeeded();
  await screenshot(page, "auto-history-vi");
  await expectNoSeriousA11y(page, "a history row's log");
  await assertCleanText(page);
});

test("English: the tab, its board and its notes", async () => {
  const page = pages.en;
  await expectText(page.locator(".au-queue-head"), /^🗂 Queue [012]\/2/);
  await expectText(page.locator("#auto-board .board-count"), /^● [01]\/2 running$/);
  await expectText(page.locator(".au-r-picks .au-hint"), /^Tick the ☐ box/);
  await expectText(row(page, "boss_line").locator(".au-vip"), "🔒 VIP 3+");
  await expectText(page.locator('.au-sec[data-sec="quest"] .au-sec-title'), "▾ 📜 Quests");
  await page.click(".au-cancel");
  await expectText(page.locator(".au-qnote-all"), "Queue cancelled");
  for (const kind of ["quests", "chores"]) await row(page, kind).locator(".au-tick input").click();
  await expectText(page.locator(".au-run"), "▶ Run 2 items");
  const body = await text(page.locator("#tab-auto"));
  for (const vi of ["Hàng đợi", "Lịch sử", "cả nhóm", "Tích ô"]) assert.ok(!body.includes(vi), `Vietnamese "${vi}" left in: ${body}`);
  await page.locator("#tab-auto").evaluate((el) => (el.scrollTop = 0));
  await screenshot(page, "auto-board-en");
  await expectNoSeriousA11y(page, "the assistant tab in English");
  await assertCleanText(page);
});
