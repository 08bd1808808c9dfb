// The auto-click tab: editing a stored sequence per running game; on Linux the clear failure where
// Windows input would be needed, on Windows (under Wine) the clicks arriving in the game's window.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { assertCleanText, environment, onlyOn, openPage, screenshot, waitFor } from "./lib/harness.js";
import { expectText, openTab, text } from "./lib/ui.js";
import { requireProjector } from "./lib/games.js";

const env = environment();
let page;

const guestRow = () => page.locator('.click-row[data-id="guest"]');
const stored = async () => (await env.launcher.api("/api/state")).body.autoClick?.guest;

before(async () => {
  // A sequence kept from an earlier run, so there is something to edit without
  // picking points in a real game window.
  const data = env.launcher.dataDir;
  mkdirSync(data, { recursive: true });
  writeFileSync(
    join(data, "autoclick.json"),
    JSON.stringify({
      spots: {
        guest: {
          steps: [
            { x: 0.25, y: 0.5, waitMs: 700 },
            { x: 0.5, y: 0.125, waitMs: 1000 },
            { x: 0.9, y: 0.9, waitMs: 2000 },
          ],
          loops: 3,
        },
      },
    }),
  );
  await env.setUp();
  await requireProjector(env);
  page = await openPage(env.browser, env.launcher.url("vi"));
});
after(() => env.tearDown());

test("without a game the tab says to start one", async () => {
  await openTab(page, "click");
  await expectText(page.locator(".click-none"), "Chưa có game nào đang chạy. Vào game từ launcher trước, rồi quay lại đây.");
});

// Clicks sent before the game's window shows are skipped, as for a player: wait for it first.
const windowShown = async (pid) => {
  const log = env.launcher.shownLog;
  await waitFor("the game's window", () => existsSync(log) && readFileSync(log, "utf8").split(/\r?\n/).includes(String(pid)), 20000);
};

const guestRuns = async () => ((await env.launcher.api("/api/state")).body.instances ?? []).some((i) => i.id === "guest");

test(
  "the stored points are clicked in order into the game's own window",
  { skip: onlyOn("windows", "clicks are sent with Windows input") },
  async () => {
    const played = await env.launcher.api("/api/play", { id: "", noLogin: true });
    assert.equal(played.body.ok, true, JSON.stringify(played.body));
    await openTab(page, "click");
    const r = guestRow();
    await r.waitFor({ timeout: 20000 });
    const guest = (await env.launcher.api("/api/state")).body.instances.find((i) => i.id === "guest");
    await windowShown(guest.pid);
    const once = await env.launcher.api("/api/click/loops", { id: "guest", loops: 1 });
    assert.equal(once.body.ok, true, JSON.stringify(once.body));
    await r.locator(".click-controls button", { hasText: "▶ Bắt đầu" }).click();
    await waitFor("the run to end with three clicks", async () => {
      const s = await stored();
      if (s?.clicks === 3 && !s.running) return true;
      throw new Error("the sequence stands at " + JSON.stringify(s));
    }, 20000);

    // Each point of the 800 x 600 game area, in the child window that starts at (40, 30): a move, a
    // press, a release.
    const clicks = readFileSync(env.launcher.mouseLog, "utf8")
      .split("\n")
      .filter((l) => / 020[12] /.test(l));
    const want = [
      [200 - 40, 300 - 30],
      [400 - 40, 75 - 30],
      [720 - 40, 540 - 30],
    ].flatMap(([x, y]) => [`child 0201 ${x} ${y} 1`, `child 0202 ${x} ${y} 0`]);
    assert.deepEqual(clicks, want);
    const back = await env.launcher.api("/api/click/loops", { id: "guest", loops: 3 });
    assert.equal(back.body.ok, true, JSON.stringify(back.body));
  },
);

test("a running game's sequence is edited from its row", async () => {
  if (!(await guestRuns())) {
    const played = await env.launcher.api("/api/play", { id: "", noLogin: true });
    assert.equal(played.body.ok, true, JSON.stringify(played.body));
  }
  await openTab(page, "click");
  const r = guestRow();
  await r.waitFor({ timeout: 20000 });
  await expectText(r.locator(".click-name"), "Khách");
  await expectText(r.locator(".click-point-label").first(), "25% ngang, 50% dọc");
  const firstWait = r.locator(".click-point").first().locator("select");
  assert.deepEqual(
    await firstWait.locator("option").allInnerTexts(),
    ["0,1 giây", "0,2 giây", "0,3 giây", "0,5 giây", "0,7 giây", "1 giây", "2 giây", "3 giây", "5 giây", "10 giây", "30 giây", "60 giây"],
  );
  assert.equal(await r.locator(".click-point").first().locator("button", { hasText: "↑" }).isDisabled(), true);
  assert.equal(await r.locator(".click-point").last().locator("button", { hasText: "↓" }).isDisabled(), true);
  await screenshot(page, "autoclick-vi");
  await assertCleanText(page);

  // Move the last point up, change a wait, remove one, set the loops.
  await r.locator(".click-point").nth(2).locator("button", { hasText: "↑" }).click();
  await expectText(r.locator(".click-point-label").nth(1), "90% ngang, 90% dọc");
  await r.locator(".click-point").first().locator("select").selectOption("5000");
  await waitFor("the new wait", async () => (await stored())?.steps?.[0]?.waitMs === 5000);
  await r.locator(".click-point").nth(1).locator("button", { hasText: "✕" }).click();
  await waitFor("the removed point", async () => (await stored())?.steps?.length === 2);
  await r.locator(".click-controls select").selectOption("0");
  await waitFor("loops forever", async () => (await stored())?.loops === 0);
  assert.deepEqual((await stored()).steps, [
    { x: 0.25, y: 0.5, waitMs: 5000 },
    { x: 0.5, y: 0.125, waitMs: 1000 },
  ]);
  await expectText(r.locator(".click-controls select option:checked"), "lặp mãi");
});

test(
  "starting and adding points fail clearly without Windows input",
  { skip: onlyOn("linux", "Windows sends the clicks") },
  async () => {
    const r = guestRow();
    await r.locator(".click-controls button", { hasText: "▶ Bắt đầu" }).click();
    const said = "Máy này không gửi được click vào cửa sổ game (chỉ có trên Windows)";
    await expectText(page.locator(".click-error"), said);
    await r.locator(".click-controls button", { hasText: "🎯 Thêm điểm" }).click();
    await expectText(page.locator(".click-error"), said);
    assert.equal((await stored()).running, false);
    await screenshot(page, "autoclick-failure-vi");

    const en = await openPage(env.browser, env.launcher.url("en"));
    await openTab(en, "click");
    const er = en.locator('.click-row[data-id="guest"]');
    await er.waitFor();
    await expectText(er.locator(".click-name"), "Guest");
    await expectText(er.locator(".click-point-label").first(), "25% across, 50% down");
    await er.locator(".click-controls button", { hasText: "▶ Start" }).click();
    await expectText(en.locator(".click-error"), "This computer cannot send clicks into the game window (Windows only)");
    assert.match(await text(en.locator("#tab-click .help")), /^Each point is clicked and then waits its own time/);
    await screenshot(en, "autoclick-en");
    await en.close();
  },
);

test("clearing empties the sequence and keeps the loops", async () => {
  const r = guestRow();
  const clicked = (await stored()).clicks; // the last run's count (none on Linux) is not the sequence's
  await r.locator(".click-controls button", { hasText: "🗑 Xoá hết" }).click();
  await expectText(r.locator(".click-empty"), "Chưa có điểm nào. Bấm 🎯 Thêm điểm, hoặc đưa chuột vào game rồi bấm F7.");
  assert.equal(await r.locator(".click-controls button", { hasText: "▶ Bắt đầu" }).isDisabled(), true);
  assert.equal(await r.locator(".click-controls button", { hasText: "🗑 Xoá hết" }).isDisabled(), true);
  assert.deepEqual(await stored(), { running: false, picking: false, steps: [], loops: 0, step: -1, loop: 0, clicks: clicked });
});
