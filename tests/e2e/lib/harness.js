// Starts the simulated game service, the launcher and Chromium for one test file,
// and takes all of them down again.
import { spawn } from "node:child_process";
import { chmodSync, closeSync, existsSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../../..");
const BUILD = resolve(ROOT, process.env.KLMR_E2E_BUILD ?? "build/e2e");
export const LAUNCHER_BIN = join(BUILD, "src/app/Kalmirova");
export const SIM_BIN = join(BUILD, "tools/simservice/simservice");
// The launcher of this build knows the service at these three origins.
export const PORTS = [27811, 27812, 27813];
export const SHOTS = join(ROOT, "test-output/screenshots");
const CHROMIUM = process.env.KLMR_CHROMIUM ?? "/usr/bin/chromium";

const children = new Set();
process.on("exit", () => {
  for (const c of children) c.kill("SIGKILL");
});

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(what, fn, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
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
// demo account ("demo" / "demo123").
export class Sim {
  constructor() {
    this.log = join(mkdtempSync(join(tmpdir(), "klmr-sim-")), "sim.log");
  }

  async start() {
    this.proc = start(SIM_BIN, ["--ports", PORTS.join(","), "--seed-demo"], { log: this.log });
    await waitFor("the simulator", async () => (await fetch(`http://127.0.0.1:${PORTS[2]}/status`)).ok);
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

// One launcher with a data folder of its own. Its "browser" is a script that
// writes every address it is asked to open, one a line.
export class Launcher {
  constructor() {
    this.dir = mkdtempSync(join(tmpdir(), "klmr-e2e-"));
    this.opened = join(this.dir, "opened.txt");
    const browser = join(this.dir, "browser.sh");
    writeFileSync(browser, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${this.opened}"\n`);
    chmodSync(browser, 0o755);
    const runtime = join(this.dir, "run");
    mkdirSync(runtime, { mode: 0o700 });
    this.env = {
      ...process.env,
      APPDATA: join(this.dir, "appdata"),
      XDG_RUNTIME_DIR: runtime,
      XDG_DATA_HOME: join(this.dir, "data"),
      XDG_CONFIG_HOME: join(this.dir, "config"),
      HOME: this.dir,
      BROWSER: browser,
      KLMR_FAKE_FLASH_RECORD: join(this.dir, "flash.log"),
      // a game left behind by a failed test still ends on its own
      KLMR_FAKE_FLASH_LIFETIME_MS: "180000",
      ASAN_OPTIONS: "detect_leaks=0",
    };
    for (const d of [this.env.APPDATA, this.env.XDG_DATA_HOME, this.env.XDG_CONFIG_HOME]) mkdirSync(d, { recursive: true });
  }

  openedAddresses() {
    return existsSync(this.opened) ? readFileSync(this.opened, "utf8").split("\n").filter(Boolean) : [];
  }

  async start() {
    this.proc = start(LAUNCHER_BIN, [], { env: this.env, log: join(this.dir, "launcher.log") });
    const first = await waitFor(
      "the launcher to open its page",
      () => {
        if (this.proc.child.exitCode !== null) throw new Error("the launcher ended: " + this.proc.output());
        return this.openedAddresses()[0];
      },
      30000,
    );
    // The browser is handed a private page that forwards to the address, never the key itself.
    this.openedURL = first;
    this.pageURL = forwardTarget(first);
    const u = new URL(this.pageURL);
    this.origin = u.origin;
    this.key = new URLSearchParams(u.hash.slice(1)).get("k");
  }

  // The page address in a language.
  url(lang) {
    return `${this.origin}/#k=${this.key}&lang=${lang}`;
  }

  // Runs the program a second time, as a click on a share link would, and waits for it to end.
  async runAgain(args) {
    const p = start(LAUNCHER_BIN, args, { env: this.env, log: join(this.dir, "second.log") });
    const done = await Promise.race([p.exited, sleep(30000).then(() => null)]);
    if (!done) {
      p.child.kill("SIGKILL");
      throw new Error("the second launcher did not end: " + p.output());
    }
    return { ...done, output: p.output() };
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
  env.tearDown = async () => {
    await env.browser?.close().catch(() => {});
    await env.launcher.stop();
    await env.sim.stop();
    rmSync(dirname(env.sim.log), { recursive: true, force: true });
  };
  return env;
}
