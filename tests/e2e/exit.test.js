// Closing the launcher leaves its games running: with Discord presence off the process ends at once,
// the game stays, and the service hears nothing about a closed game.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { BROWSER_MODE, WINDOWS, environment, openPage, processAlive, waitFor } from "./lib/harness.js";
import { expectText } from "./lib/ui.js";

const env = environment();
let gamePid = 0;

before(() => env.setUp());
after(async () => {
  if (gamePid > 0) {
    try {
      if (WINDOWS) await new Promise((r) => execFile("wine", ["taskkill", "/f", "/pid", String(gamePid)], () => r()));
      else process.kill(gamePid, "SIGKILL");
    } catch {
      // already gone
    }
  }
  await env.tearDown();
});

test("closing the launcher with Discord presence off ends it and leaves the game running", async () => {
  const { launcher, sim } = env;
  const saved = await launcher.api("/api/accounts/save", { username: "demo", password: "demo123", title: "" });
  assert.equal(saved.body.ok, true, JSON.stringify(saved.body));
  const off = await launcher.api("/api/settings", { discord: false });
  assert.equal(off.body.ok, true, JSON.stringify(off.body));
  assert.equal((await launcher.api("/api/state")).body.settings.discord, false);

  const played = await launcher.api("/api/play", { id: "owned:demo", noLogin: false });
  assert.equal(played.body.ok, true, JSON.stringify(played.body));
  const game = await waitFor("the game to run", async () =>
    ((await launcher.api("/api/state")).body.instances ?? []).find((i) => i.id === "owned:demo" && i.pid > 0),
  );
  gamePid = game.pid;
  // The projector writes its address once it has logged in.
  const record = join(launcher.dir, "flash.log");
  await waitFor("the game to log in", () => existsSync(record) && readFileSync(record, "utf8").includes("demo"));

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
