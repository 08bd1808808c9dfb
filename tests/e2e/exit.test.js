// Closing the launcher leaves its games running: with Discord presence off the process ends at once,
// the game stays, and the service hears nothing about a closed game. The next launcher takes the games
// back, after a close as after a kill.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { BROWSER_MODE, WINDOWS, environment, onlyOn, openPage, processAlive, waitFor } from "./lib/harness.js";
import { endLauncher, restartLauncher } from "./lib/restart.js";
import { expectText, openTab, row } from "./lib/ui.js";

const env = environment();
const gamePids = new Set();
// How often the page asks for the state (ui/src/config.js), and a margin for drawing it.
const ONE_POLL_MS = 1500 + 1000;

before(() => env.setUp());
after(async () => {
  for (const pid of gamePids) {
    try {
      if (WINDOWS) await new Promise((r) => execFile("wine", ["taskkill", "/f", "/pid", String(pid)], () => r()));
      else process.kill(pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
  await env.tearDown();
});

const instances = async (launcher) => (await launcher.api("/api/state")).body.instances ?? [];

// Saves the account and starts its game; returns the game's pid once it has logged in.
async function playLoggedIn(launcher, username, password) {
  const saved = await launcher.api("/api/accounts/save", { username, password, title: "" });
  assert.equal(saved.body.ok, true, JSON.stringify(saved.body));
  const id = "owned:" + username;
  const played = await launcher.api("/api/play", { id, noLogin: false });
  assert.equal(played.body.ok, true, JSON.stringify(played.body));
  const game = await waitFor(`the game of ${username} to run`, async () =>
    (await instances(launcher)).find((i) => i.id === id && i.pid > 0 && !i.starting),
  );
  gamePids.add(game.pid);
  // The projector writes its address once it has logged in.
  const record = join(launcher.dir, "flash.log");
  await waitFor(`the game of ${username} to log in`, () => existsSync(record) && readFileSync(record, "utf8").includes(`&lu=${username}&`));
  return game.pid;
}

// A launcher started again shows the games in the page on its first state, each on its account's
// row with a stop button, and says once that it took them back.
async function expectTakenBack(games) {
  const { launcher } = env;
  const page = await openPage(env.browser, launcher.url("vi"));
  const shownBy = Date.now() + ONE_POLL_MS;
  await openTab(page, "accounts");
  for (const id of Object.keys(games)) {
    await row(page, id).locator(".acc-play.stop").waitFor({ timeout: Math.max(shownBy - Date.now(), 1) });
    await expectText(row(page, id).locator(".tag-running"), "Đang chạy", `${id}'s row`);
  }
  const listed = await instances(launcher);
  assert.deepEqual(
    Object.fromEntries(listed.map((i) => [i.id, [i.username, i.pid]])),
    Object.fromEntries(Object.entries(games).map(([id, pid]) => [id, [id.slice("owned:".length), pid]])),
  );
  const n = Object.keys(games).length;
  await expectText(page.locator("#took-back-text"), `Đã nhận lại ${n} game đang chạy`, "the took-back notice");
  await page.click("#took-back-close");
  await page.waitForTimeout(2 * 1500);
  assert.equal(await page.locator("#took-back").isHidden(), true, "the notice came back after being closed");
  return page;
}

test("closing the launcher with Discord presence off ends it and leaves the game running", async () => {
  const { launcher, sim } = env;
  const off = await launcher.api("/api/settings", { discord: false });
  assert.equal(off.body.ok, true, JSON.stringify(off.body));
  assert.equal((await launcher.api("/api/state")).body.settings.discord, false);
  const gamePid = await playLoggedIn(launcher, "demo", "demo123");

  let ended;
  if (BROWSER_MODE) {
    // no window to close: the page in the browser offers the way out
    const page = await openPage(env.browser, launcher.url("en"));
    await page.locator("#quit-btn").click();
    await expectText(page.locator("#quit-msg"), "The launcher has quit; you can close this page");
    ended = await Promise.race([launcher.proc.exited, new Promise((r) => setTimeout(() => r(null), 10000))]);
  } else {
    // SIGTERM on Linux, the window's close on Windows
    ended = await launcher.close(WINDOWS ? 10000 : 5000);
  }
  assert.ok(ended, "the launcher did not end after it was closed");
  assert.deepEqual(ended, { code: 0, signal: null });

  assert.ok(await processAlive(gamePid), `the game (pid ${gamePid}) ended with the launcher`);
  const reported = await sim.control("requests", { prefix: "/account/api/launcher/offline" });
  assert.equal(reported.ok, true, JSON.stringify(reported));
  assert.deepEqual(reported.requests, [], "a closed game was reported");
});

test("re-opened, the launcher has the game of the closed one and stops it", { skip: onlyOn("linux", "the restart helpers signal the Linux process; under Wine the take-back after TerminateProcess is a service test") }, async () => {
  const { launcher } = env;
  const [gamePid] = gamePids;
  assert.ok(gamePid > 0, "no game was left by the closed launcher");
  await restartLauncher(launcher);
  const page = await expectTakenBack({ "owned:demo": gamePid });

  await row(page, "owned:demo").locator(".acc-play.stop").click();
  await waitFor("the game to end", async () => !(await processAlive(gamePid)), 10000);
  await row(page, "owned:demo").locator(".acc-play.play").waitFor({ timeout: 10000 });
  assert.deepEqual(await instances(launcher), []);
  gamePids.delete(gamePid);
});

test("SIGKILL with three games: the next launcher lists the three and can stop them", { skip: onlyOn("linux", "the restart helpers signal the Linux process; under Wine the take-back after TerminateProcess is a service test") }, async () => {
  const { launcher, sim } = env;
  const games = {};
  for (const [username, password] of [
    ["demo", "demo123"],
    ["demo2", "demo456"],
    ["demo3", "demo789"],
  ]) {
    if (username !== "demo") await sim.control("account", { username, password });
    games["owned:" + username] = await playLoggedIn(launcher, username, password);
  }

  assert.deepEqual(await endLauncher(launcher, "SIGKILL"), { code: null, signal: "SIGKILL" });
  for (const [id, pid] of Object.entries(games)) assert.ok(await processAlive(pid), `${id}'s game ended with the launcher`);

  await restartLauncher(launcher);
  const page = await expectTakenBack(games);
  await row(page, "owned:demo2").locator(".acc-play.stop").click();
  await waitFor("demo2's game to end", async () => !(await processAlive(games["owned:demo2"])), 10000);
  // The entry leaves once its end is reported to the service, a moment after the process ends.
  await row(page, "owned:demo2").locator(".acc-play.play").waitFor({ timeout: 10000 });
  assert.deepEqual((await instances(launcher)).map((i) => i.id).sort(), ["owned:demo", "owned:demo3"]);
  assert.ok((await processAlive(games["owned:demo"])) && (await processAlive(games["owned:demo3"])), "stopping one ended another");
});
