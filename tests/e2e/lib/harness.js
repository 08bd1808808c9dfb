// Starts the simulated game service, the launcher and Chromium for one test file,
// and takes all of them down again.
import { execFile, spawn } from "node:child_process";
import { afterEach } from "node:test";
import { chmodSync, closeSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { homedir, tmpdir, userInfo } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";
import { windowsForwardPage } from "./winpage.js";

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
// "linux" (the native build) or "windows" (Kalmirova.exe under Wine, run.sh --windows).
export const PLATFORM = process.env.KLMR_E2E_PLATFORM ?? "linux";
export const WINDOWS = PLATFORM === "windows";
// Windows: "webview" (the stand-in WebView2 beside the exe) or "browser" (none: the launcher starts in
// browser mode and hands the browser its forwarding page).
export const BROWSER_MODE = WINDOWS && process.env.KLMR_E2E_WINDOWS_PAGE === "browser";
const BUILD = resolve(ROOT, process.env.KLMR_E2E_BUILD ?? "build/e2e");
export const LAUNCHER_BIN = join(BUILD, WINDOWS ? "src/app/Kalmirova.exe" : "src/app/Kalmirova");
// The simulator is always the Linux build.
export const SIM_BIN = join(resolve(ROOT, process.env.KLMR_E2E_SIM_BUILD ?? BUILD), "tools/simservice/simservice");
// Windows: the stand-in WebView2 loader that tells the test where the launcher navigated.
const FAKE_WEBVIEW2 = join(BUILD, "tests/win32/fake_webview2/WebView2Loader.dll");
// Windows, for the self-update: the launcher as the next release, the helper that trusts a test
// certificate for the run, and the publisher's key this build checks updates with (run.sh makes it),
// used through the signing tool of the Linux build.
export const NEXT_LAUNCHER_BIN = join(BUILD, "tests/win32/next/Kalmirova.exe");
export const ROOT_STORE_BIN = join(BUILD, "tests/win32/root_store.exe");
export const UPDATE_KEY = join(BUILD, "update-key.pem");
export const UPDATESIGN_BIN = join(resolve(ROOT, process.env.KLMR_E2E_SIM_BUILD ?? BUILD), "tools/updatesign/updatesign");

// Skips a test file or case that needs what one platform does not have.
export const onlyOn = (platform, why) => (PLATFORM === platform ? false : `${platform} only: ${why}`);

// A Unix path as Wine's programs see it (Wine maps the Unix root to Z:).
export const winPath = (p) => "Z:" + p.replaceAll("/", "\\");
// The launcher of this build knows the service at these three origins.
export const PORTS = [27811, 27812, 27813];
export const SHOTS = join(ROOT, "test-output/screenshots");
const CHROMIUM = process.env.KLMR_CHROMIUM ?? "/usr/bin/chromium";

const children = new Set();
process.on("exit", () => {
  for (const c of children) c.kill("SIGKILL");
});

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Under Wine every service call, process start and stop of the launcher takes several times as long as
// natively; the waits for what the launcher does stretch with it.
export const PATIENCE = WINDOWS ? 2 : 1;

export async function waitFor(what, fn, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs * PATIENCE;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}` + (last instanceof Error ? `: ${last.message}` : ""));
    await sleep(100);
  }
}

// Output goes to a file: a pipe would be held open by games the launcher started.
function start(bin, args, { log, ...options }) {
  const fd = openSync(log, "a");
  const child = spawn(bin, args, { stdio: ["ignore", fd, fd], ...options });
  closeSync(fd);
  children.add(child);
  const exited = new Promise((r) => child.on("exit", (code, signal) => r({ code, signal })));
  exited.then(() => children.delete(child));
  return { child, exited, output: () => (existsSync(log) ? readFileSync(log, "utf8") : "") };
}

async function stopProcess(p, timeoutMs = 8000) {
  if (!p || p.child.exitCode !== null || p.child.signalCode !== null) return;
  p.child.kill("SIGTERM");
  const done = await Promise.race([p.exited, sleep(timeoutMs).then(() => null)]);
  if (!done) {
    p.child.kill("SIGKILL");
    await p.exited;
  }
}

async function post(url, body) {
  const res = await fetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
  return res.json();
}

// The simulated game service on the launcher's three origins, seeded with the
// demo account ("demo" / "demo123"). With `downloads`, also its HTTPS download host, whose
// certificate (its own authority) is made at the start as `certFile`.
export class Sim {
  constructor({ downloads = false } = {}) {
    this.log = join(mkdtempSync(join(tmpdir(), "klmr-sim-")), "sim.log");
    this.tlsDir = downloads ? join(dirname(this.log), "tls") : null;
    this.certFile = downloads ? join(this.tlsDir, "cert.pem") : null;
  }

  async start() {
    const args = ["--ports", PORTS.join(","), "--seed-demo", ...(this.tlsDir ? ["--downloads", this.tlsDir] : [])];
    this.proc = start(SIM_BIN, args, { log: this.log });
    await waitFor("the simulator", async () => (await fetch(`http://127.0.0.1:${PORTS[2]}/status`)).ok);
  }

  // Serves the bytes of the local `file` at `path` of the download host; resolves with their address.
  async putDownload(path, file) {
    const reply = await this.control("download", { path, file });
    if (!reply.ok) throw new Error("the download host refused the file: " + JSON.stringify(reply));
    return reply.url;
  }

  async stop() {
    await stopProcess(this.proc);
    this.proc = null;
  }

  // A control request, sent through the last origin (faults usually target the first).
  control(path, body, via = 2) {
    return post(`http://127.0.0.1:${PORTS[via]}/_sim/${path}`, body);
  }

  // The launcher configuration the launcher reads once at its start.
  setLauncherJson(value) {
    return this.control("document", { path: "/s/sv/launcher.json", body: JSON.stringify(value) });
  }

  async faultAll(fault) {
    for (let origin = 0; origin < PORTS.length; origin++) await this.control("fault", { origin, ...fault });
  }

  async clearFaults() {
    for (let origin = 0; origin < PORTS.length; origin++) await this.control("fault/clear", { origin });
  }
}

// The address a forwarding page sends the browser to (its meta refresh).
export function forwardTarget(fileURL) {
  const html = readFileSync(fileURLToPath(fileURL), "utf8");
  const m = html.match(/<meta http-equiv="refresh" content="0;url=([^"]*)">/);
  if (!m) throw new Error("not a forwarding page: " + html);
  return m[1].replaceAll("&amp;", "&");
}

// One launcher with a data folder of its own. Linux: its "browser" is a script that writes every
// address it is asked to open, one a line. Windows: Kalmirova.exe runs under Wine from a folder of its
// own, beside the stand-in projector and the stand-in WebView2, which writes where it was sent.
export class Launcher {
  constructor() {
    this.dir = mkdtempSync(join(tmpdir(), "klmr-e2e-"));
    this.opened = join(this.dir, "opened.txt");
    this.webviewLog = join(this.dir, "webview2.log");
    const browser = join(this.dir, "browser.sh");
    writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${this.opened}"\n`);
    chmodSync(browser, 0o755);
    const runtime = join(this.dir, "run");
    mkdirSync(runtime, { mode: 0o700 });
    const file = WINDOWS ? winPath : (p) => p;
    this.env = {
      ...process.env,
      APPDATA: file(join(this.dir, "appdata")),
      XDG_RUNTIME_DIR: runtime,
      XDG_DATA_HOME: join(this.dir, "data"),
      XDG_CONFIG_HOME: join(this.dir, "config"),
      HOME: this.dir,
      BROWSER: browser,
      KLMR_FAKE_FLASH_RECORD: file(join(this.dir, "flash.log")),
      // a game left behind by a failed test still ends on its own
      KLMR_FAKE_FLASH_LIFETIME_MS: "180000",
      ASAN_OPTIONS: "detect_leaks=0",
    };
    if (WINDOWS) {
      // HOME stays: Wine finds its prefix's owner through it.
      this.env.HOME = process.env.HOME;
      this.env.KLMR_FAKE_WEBVIEW2_LOG = winPath(this.webviewLog);
      // the stand-in game opens its game window and records the mouse messages it gets there
      this.mouseLog = join(this.dir, "mouse.log");
      this.env.KLMR_FAKE_FLASH_MOUSE = winPath(this.mouseLog);
      // and writes its process id here once that window shows
      this.shownLog = join(this.dir, "shown.log");
      this.env.KLMR_FAKE_FLASH_SHOWN = winPath(this.shownLog);
      this.appDir = join(this.dir, "app");
      mkdirSync(this.appDir);
      for (const [from, name] of [
        [LAUNCHER_BIN, "Kalmirova.exe"],
        [join(dirname(LAUNCHER_BIN), "FlashPlayer.exe"), "FlashPlayer.exe"],
        ...(BROWSER_MODE ? [] : [[FAKE_WEBVIEW2, "WebView2Loader.dll"]]),
      ]) {
        if (existsSync(from)) copyFileSync(from, join(this.appDir, name));
      }
      this.bin = join(this.appDir, "Kalmirova.exe");
      if (BROWSER_MODE) {
        // Wine hands file opens to xdg-open: a stand-in records them instead of starting a browser.
        const stub = join(this.dir, "stub");
        mkdirSync(stub);
        writeFileSync(join(stub, "xdg-open"), `#!/bin/sh\nprintf '%s\\n' "$1" >> "${this.opened}"\n`);
        chmodSync(join(stub, "xdg-open"), 0o755);
        this.env.PATH = `${stub}:${process.env.PATH}`;
        delete this.env.BROWSER;
      }
    }
    // Wine gives %APPDATA% from the prefix's user profile whatever the environment says: the one
    // launcher of the moment has it, and starts from an empty one.
    this.dataDir = WINDOWS
      ? join(process.env.WINEPREFIX ?? join(homedir(), ".wine"), "drive_c/users", userInfo().username, "AppData/Roaming/Kalmirova")
      : join(this.dir, "appdata", "Kalmirova");
    if (WINDOWS) rmSync(this.dataDir, { recursive: true, force: true });
    // Likewise %LOCALAPPDATA%, where a launcher in browser mode writes its forwarding page.
    if (WINDOWS) {
      this.forwardPage = windowsForwardPage(join(dirname(dirname(this.dataDir)), "Local"));
      rmSync(this.forwardPage, { force: true });
    }
    for (const d of [join(this.dir, "appdata"), this.env.XDG_DATA_HOME, this.env.XDG_CONFIG_HOME]) mkdirSync(d, { recursive: true });
  }

  // The launcher program with its arguments: Wine runs the Windows one.
  command(args) {
    return WINDOWS ? ["wine", [this.bin, ...args], { cwd: this.appDir }] : [LAUNCHER_BIN, args, {}];
  }

  // What the stand-in WebView2 was asked to do, one record a navigation.
  navigations() {
    if (!existsSync(this.webviewLog)) return [];
    return readFileSync(this.webviewLog, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l));
  }

  // The keyed page address the launcher handed to its page, once it has: the one place that knows how
  // each way of showing the page passes it on.
  pageAddress() {
    if (BROWSER_MODE) {
      // the browser was opened, on the forwarding page the launcher wrote
      if (this.openedAddresses().length <= this.seen || !existsSync(this.forwardPage)) return undefined;
      return forwardTarget(pathToFileURL(this.forwardPage).href);
    }
    if (WINDOWS) return this.navigations()[this.seen]?.url;
    const first = this.openedAddresses()[this.seen];
    if (!first) return undefined;
    this.openedURL = first; // the browser is handed a private page that forwards to the address
    return forwardTarget(first);
  }

  openedAddresses() {
    return existsSync(this.opened) ? readFileSync(this.opened, "utf8").split("\n").filter(Boolean) : [];
  }

  async start() {
    // a launcher started again hands over an address of its own
    this.seen = WINDOWS && !BROWSER_MODE ? this.navigations().length : this.openedAddresses().length;
    this.restarted = false;
    const [bin, args, options] = this.command([]);
    this.proc = start(bin, args, { ...options, env: this.env, log: join(this.dir, "launcher.log") });
    this.pageURL = await waitFor(
      "the launcher to open its page",
      () => {
        if (this.proc.child.exitCode !== null) throw new Error("the launcher ended: " + this.proc.output());
        return this.pageAddress();
      },
      WINDOWS ? 60000 : 30000,
    );
    const u = new URL(this.pageURL);
    this.origin = u.origin;
    this.key = new URLSearchParams(u.hash.slice(1)).get("k");
    if (WINDOWS && !BROWSER_MODE) this.winPid = this.navigations()[this.seen].pid;
  }

  // Windows: after a self-update this launcher ends and the new executable it started opens the next
  // page; the test follows it there. The new process is no child of the test: closing it goes
  // through its window, and its end is asked of Wine.
  async followRestart(timeoutMs = 90000) {
    this.seen += 1;
    this.pageURL = await waitFor("the updated launcher to open its page", () => this.pageAddress(), timeoutMs);
    const u = new URL(this.pageURL);
    this.origin = u.origin;
    this.key = new URLSearchParams(u.hash.slice(1)).get("k");
    this.winPid = this.navigations()[this.seen].pid;
    this.restarted = true;
  }

  // Closes the launcher as its user does: the window's close box on Windows, SIGTERM on Linux.
  // Resolves with how the process ended, or null when it did not within `timeoutMs`.
  async close(timeoutMs = 10000) {
    if (BROWSER_MODE) {
      // no window: the page's quit control asks this
      await this.api("/api/quit", {}).catch(() => {});
    } else if (WINDOWS) {
      await new Promise((r) => execFile("wine", ["taskkill", "/pid", String(this.winPid)], { env: this.env }, () => r()));
    } else {
      this.proc.child.kill("SIGTERM");
    }
    if (this.restarted) {
      const ended = await waitFor("the updated launcher to end", async () => !(await processAlive(this.winPid)), timeoutMs).catch(() => false);
      return ended ? { code: null, signal: null } : null;
    }
    return Promise.race([this.proc.exited, sleep(timeoutMs).then(() => null)]);
  }

  // The page address in a language.
  url(lang) {
    return `${this.origin}/#k=${this.key}&lang=${lang}`;
  }

  // Runs the program a second time, as a click on a share link would, and waits for it to end.
  async runAgain(args) {
    const [bin, argv, options] = this.command(args);
    const p = start(bin, argv, { ...options, env: this.env, log: join(this.dir, "second.log") });
    const done = await Promise.race([p.exited, sleep(30000).then(() => null)]);
    if (!done) {
      p.child.kill("SIGKILL");
      throw new Error("the second launcher did not end: " + p.output());
    }
    return { ...done, output: p.output() };
  }

  // Windows: opens a link as the shell does, through the `klmr:` handler the launcher registered for
  // this user, and answers the box the second launcher shows with Enter. Wine's shell looks for
  // handlers among the machine's classes only, not the user's, so the command is read back from the
  // user's classes and run as the shell would run it. Resolves with the registered command, the box's
  // title and how the second launcher ended.
  async openThroughHandler(link) {
    const run = (bin, args) => new Promise((r) => execFile(bin, args, { env: this.env }, (err, stdout) => r(err ? "" : stdout)));
    const query = await run("wine", ["reg", "query", "HKCU\\Software\\Classes\\klmr\\shell\\open\\command", "/ve"]);
    const command = query.match(/REG_SZ\s+(.*\S)/)?.[1];
    const exe = command?.match(/^"([^"]+)" "%1"$/)?.[1];
    if (!exe) throw new Error("no klmr: handler registered for this user: " + query);
    const boxes = async () => (await run("xdotool", ["search", "--name", "^Kalmir(ô|o)$"])).split("\n").filter(Boolean);
    const before = new Set(await boxes());
    const p = start("wine", [exe, link], { env: this.env, cwd: this.dir, log: join(this.dir, "second.log") });
    let box = null;
    const end = Date.now() + 30000;
    while (p.child.exitCode === null && Date.now() < end) {
      const id = (await boxes()).find((w) => !before.has(w));
      if (id) {
        box ??= (await run("xdotool", ["getwindowname", id])).trim();
        await run("xdotool", ["windowfocus", id, "key", "Return"]);
      }
      await sleep(300);
    }
    const done = await Promise.race([p.exited, sleep(1000).then(() => null)]);
    if (!done) {
      p.child.kill("SIGKILL");
      throw new Error("the second launcher did not end: " + p.output());
    }
    return { ...done, command, box, output: p.output() };
  }

  // Calls the launcher's API directly, as the page would.
  async api(path, body) {
    const init = { headers: { "X-Launcher-Key": this.key } };
    if (body !== undefined) {
      init.method = "POST";
      init.headers["Content-Type"] = "application/json";
      init.body = JSON.stringify(body);
    }
    const res = await fetch(this.origin + path, init);
    return { status: res.status, body: res.headers.get("content-type")?.includes("json") ? await res.json() : await res.text() };
  }

  // Ends the games first: with Discord presence on, the launcher waits for them.
  async stop() {
    if (this.proc) {
      try {
        const { body } = await this.api("/api/state");
        for (const i of body.instances ?? []) await this.api("/api/stop", { id: i.id });
        await waitFor("the games to end", async () => ((await this.api("/api/state")).body.instances ?? []).length === 0, 10000);
      } catch {
        // a launcher that cannot say is ended all the same
      }
    }
    if (WINDOWS && this.proc && (this.restarted || this.proc.child.exitCode === null) && !(await this.close())) {
      if (this.restarted) await new Promise((r) => execFile("wine", ["taskkill", "/f", "/pid", String(this.winPid)], { env: this.env }, () => r()));
      await stopProcess(this.proc);
    }
    await stopProcess(this.proc);
    this.proc = null;
    rmSync(this.dir, { recursive: true, force: true });
  }
}

export async function launchChromium() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });
}

// A page of the launcher that records what it must never show.
export async function openPage(browser, url, { width = 1000, height = 640 } = {}) {
  const context = await browser.newContext({ viewport: { width, height } });
  await context.grantPermissions(["clipboard-read", "clipboard-write"]);
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push("page error: " + e.message));
  page.on("console", (m) => {
    if (m.type() === "error" && !/Failed to load resource/.test(m.text())) problems.push("console: " + m.text());
  });
  await page.goto(url);
  await page.waitForFunction(() => document.querySelector("#version")?.textContent.startsWith("Launcher v"));
  page.problems = problems;
  return page;
}

// Text the page must never show to a player.
export async function assertCleanText(page) {
  const text = await page.evaluate(() => document.body.innerText);
  for (const bad of ["undefined", "null", "NaN", "[object Object]", '{"']) {
    if (text.includes(bad)) throw new Error(`the page shows ${JSON.stringify(bad)}:\n${text}`);
  }
  if (page.problems.length) throw new Error(page.problems.join("\n"));
}

export async function screenshot(page, name) {
  mkdirSync(SHOTS, { recursive: true });
  await page.waitForTimeout(350); // let the opening animations end
  await page.screenshot({ path: join(SHOTS, name + ".png") });
}

// Everything one test file needs, started in `before` and ended in `after`.
export function environment({ launcherJson } = {}) {
  const env = { sim: new Sim(), launcher: new Launcher(), browser: null };
  env.setUp = async () => {
    await env.sim.start();
    if (launcherJson) await env.sim.setLauncherJson(launcherJson);
    await env.launcher.start();
    env.browser = await launchChromium();
  };
  // A failed test shows the end of the launcher's own log: what it decided, and why. (Only under the
  // test runner: the benchmarks use this environment too.)
  if (process.env.NODE_TEST_CONTEXT) afterEach((t) => {
    if (t.passed) return;
    const log = env.launcher.dataDir && join(env.launcher.dataDir, "launcher.log");
    if (log && existsSync(log)) t.diagnostic("launcher.log, last lines:\n" + readFileSync(log, "utf8").split("\n").slice(-40).join("\n"));
  });
  env.tearDown = async () => {
    await env.browser?.close().catch(() => {});
    await env.launcher.stop();
    await env.sim.stop();
    rmSync(dirname(env.sim.log), { recursive: true, force: true });
  };
  return env;
}

// Windows: the titles of the top-level windows on the virtual display, as the X server has them from
// Wine (what a player sees on the taskbar).
export function windowTitles() {
  return new Promise((resolve, reject) =>
    execFile("xwininfo", ["-root", "-children"], (err, out) => {
      if (err) return reject(err);
      resolve([...out.matchAll(/^\s+0x[0-9a-f]+ "(.*)":/gm)].map((m) => m[1]));
    }),
  );
}

// Whether a process of the launcher's platform runs (and is not a zombie: a game whose parent is
// gone may not be reaped here). Windows: `pid` is a Windows process id, asked of Wine's WMI.
export async function processAlive(pid) {
  if (WINDOWS) {
    const out = await new Promise((r) =>
      execFile("wine", ["wmic", "process", "get", "Name,ProcessId"], { encoding: "buffer" }, (err, stdout) =>
        r(err ? "" : stdout.toString("utf16le")),
      ),
    );
    return out.split("\n").some((line) => line.trim().split(/\s+/).at(-1) === String(pid));
  }
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

// The stand-in Discord client where the launcher looks for Discord (a socket in the launcher's runtime
// folder on Linux, a named pipe of the Wine prefix on Windows). `frames()` gives what it received:
// { opcode, payload } each.
export async function startDiscord(launcher) {
  const dir = mkdtempSync(join(tmpdir(), "klmr-discord-"));
  const record = join(dir, "frames.log");
  const ready = join(dir, "ready");
  const file = WINDOWS ? winPath : (p) => p;
  const env = { ...launcher.env, KLMR_FAKE_DISCORD_RECORD: file(record), KLMR_FAKE_DISCORD_READY: file(ready) };
  const bin = join(BUILD, "tools/discord", WINDOWS ? "discord_standin.exe" : "discord_standin");
  const proc = WINDOWS ? start("wine", [bin], { env, log: join(dir, "out.log") }) : start(bin, [], { env, log: join(dir, "out.log") });
  await waitFor("the stand-in Discord to listen", () => {
    if (proc.child.exitCode !== null) throw new Error("the stand-in Discord ended: " + proc.output());
    return existsSync(ready);
  }, 30000);
  return {
    frames: () =>
      (existsSync(record) ? readFileSync(record, "utf8") : "")
        .split("\n")
        .filter(Boolean)
        .map((line) => {
          const space = line.indexOf(" ");
          return { opcode: Number(line.slice(0, space)), payload: line.slice(space + 1) };
        }),
    stop: async () => {
      await stopProcess(proc);
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
