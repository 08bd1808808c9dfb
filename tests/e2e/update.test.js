// Self-update of the Windows executable: "launcher.json" announces the next release on the
// simulator's HTTPS download host, whose certificate is trusted through the user's Root store of the
// Wine prefix for this run only. The launcher downloads it through WinHTTP, checks its hash and its
// signature, renames itself, and the new executable, started with "--updated", serves the page with
// its version; the next start removes what the swap left. A wrong hash changes nothing.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import {
  Launcher,
  NEXT_LAUNCHER_BIN,
  ROOT,
  ROOT_STORE_BIN,
  Sim,
  UPDATE_KEY,
  UPDATESIGN_BIN,
  launchChromium,
  onlyOn,
  openPage,
  waitFor,
  winPath,
} from "./lib/harness.js";

const run = (bin, args) =>
  new Promise((resolve, reject) =>
    execFile(bin, args, (err, stdout, stderr) =>
      err ? reject(new Error(`${bin} ${args.join(" ")}: ${stderr || err.message}`)) : resolve(stdout.trim()),
    ),
  );
const sha256 = (file) => createHash("sha256").update(readFileSync(file)).digest("hex");
// This build's version, and the next minor release's as the test build of it says (tests/win32).
const VERSION = readFileSync(join(ROOT, "CMakeLists.txt"), "utf8").match(/project\(\S+ VERSION (\d+)\.(\d+)\.(\d+)/);
const THIS_VERSION = VERSION.slice(1).join(".");
const NEXT_VERSION = `${VERSION[1]}.${Number(VERSION[2]) + 1}.0`;
const logOf = (launcher) => {
  const file = join(launcher.dataDir, "launcher.log");
  return existsSync(file) ? readFileSync(file, "utf8") : "";
};

describe("self-update", { skip: onlyOn("windows", "the Linux launcher updates itself end to end in the C++ launcher_update_tests") }, () => {
  const sim = new Sim({ downloads: true });
  let browser;
  let launcher;
  let exeURL;
  let signature;

  before(async () => {
    await sim.start();
    await run("wine", [ROOT_STORE_BIN, "add", winPath(sim.certFile)]);
    exeURL = await sim.putDownload("/releases/Kalmirova.exe", NEXT_LAUNCHER_BIN);
    signature = await run(UPDATESIGN_BIN, ["sign", UPDATE_KEY, NEXT_LAUNCHER_BIN]);
    browser = await launchChromium();
  });
  after(async () => {
    await launcher?.stop();
    await browser?.close().catch(() => {});
    if (sim.certFile) await run("wine", [ROOT_STORE_BIN, "remove", winPath(sim.certFile)]).catch(() => {});
    await sim.stop();
  });

  // The state once the configuration pass is over: the announcement merged and no download running.
  const settled = (announced) =>
    waitFor(
      "the configuration pass to end",
      async () => {
        const { body } = await launcher.api("/api/state");
        return body.config?.version === announced && body.updating !== "downloading" && body;
      },
      90000,
    );

  // Each case with a launcher of its own, ended whatever happens; a failure shows its log.
  const withLauncher = (body) => async (t) => {
    launcher = new Launcher();
    try {
      await body(t);
    } catch (e) {
      e.message += "\nlauncher.log:\n" + logOf(launcher);
      throw e;
    } finally {
      await launcher.stop();
      launcher = null;
    }
  };

  test("a newer release: downloaded over HTTPS, checked, swapped in, restarted; the next start clears the old file", withLauncher(async (t) => {
    const exe = launcher.bin;
    const files = readdirSync(launcher.appDir).sort();
    await sim.setLauncherJson({ version: NEXT_VERSION, exeUrl: exeURL, sha256: sha256(NEXT_LAUNCHER_BIN), sig: signature });
    await launcher.start();
    const oldPid = launcher.winPid;
    await launcher.followRestart();
    assert.notEqual(launcher.winPid, oldPid, "the page came from the old process again");

    const { body: state } = await launcher.api("/api/state");
    assert.equal(state.version, NEXT_VERSION);
    assert.equal(state.updating, "");
    assert.ok(readFileSync(exe).equals(readFileSync(NEXT_LAUNCHER_BIN)), "Kalmirova.exe is not the new release");
    assert.equal(existsSync(exe + ".new"), false, "the download is still beside the executable");
    const log = logOf(launcher);
    assert.match(log, /hash and signature match/);
    assert.match(log, new RegExp(`launcher ${NEXT_VERSION.replaceAll(".", "\\.")} started after an update`));
    const page = await openPage(browser, launcher.url("vi"));
    assert.equal(await page.locator("#version").textContent(), `Launcher v${NEXT_VERSION}`);
    await page.context().close();

    // The old process held its renamed file while the new one started: the next start removes it.
    t.diagnostic(`renamed old executable still there after the restart: ${existsSync(exe + ".old")}`);
    assert.ok(await launcher.close(30000), "the updated launcher did not close through its window");
    await launcher.start();
    assert.equal((await settled(NEXT_VERSION)).version, NEXT_VERSION);
    assert.deepEqual(readdirSync(launcher.appDir).sort(), files, "leftovers beside the executable");
  }));

  test("a wrong hash: the download is refused, the running version stays and nothing is left beside it", withLauncher(async () => {
    const exe = launcher.bin;
    const files = readdirSync(launcher.appDir).sort();
    const original = readFileSync(exe);
    await sim.setLauncherJson({ version: NEXT_VERSION, exeUrl: exeURL, sha256: "0".repeat(64), sig: signature });
    await launcher.start();
    await waitFor("the download to be refused", () => /download refused/.test(logOf(launcher)), 90000);
    const state = await settled(NEXT_VERSION);
    assert.equal(state.version, THIS_VERSION);
    assert.equal(state.updating, "");
    assert.ok(readFileSync(exe).equals(original), "the running launcher's file changed");
    assert.deepEqual(readdirSync(launcher.appDir).sort(), files, "something was left beside the executable");
    assert.ok(await launcher.close(30000), "the launcher did not close through its window");
  }));
});
