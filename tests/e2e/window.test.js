// The launcher's own window on the display (Windows, under Wine): its frame, title and icon, and the
// place the player leaves it in, kept across starts, maximised included.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { SHOTS, environment, onlyOn, waitFor } from "./lib/harness.js";

const skip = onlyOn("windows", "the launcher's window is a Windows window");
const env = environment();

before(async () => {
  if (!skip) await env.setUp();
});
after(() => env.tearDown());

const run = (bin, args) =>
  new Promise((resolve, reject) => execFile(bin, args, (err, out) => (err ? reject(err) : resolve(out.trim()))));

// The X window Wine made for the launcher's window, found by its exact title.
const launcherWindow = async () => (await run("xdotool", ["search", "--name", "^Kalmirô$"])).split("\n")[0];

async function geometry(id) {
  const out = await run("xdotool", ["getwindowgeometry", "--shell", id]);
  const v = Object.fromEntries(out.split("\n").map((l) => l.split("=")));
  return { x: Number(v.X), y: Number(v.Y), w: Number(v.WIDTH), h: Number(v.HEIGHT) };
}

const savedPlace = () => JSON.parse(readFileSync(join(env.launcher.dataDir, "settings.json"), "utf8")).window;

test("the window shows its frame, title and icon at its size", { skip }, async () => {
  const id = await waitFor("the launcher's window", launcherWindow);
  const g = await geometry(id);
  // the page fills the client area the host reported to the web view
  const [left, top, right, bottom] = env.launcher.navigations().at(-1).bounds;
  assert.ok(g.w > right - left && g.h > bottom - top, `the frame (${g.w}x${g.h}) has no room beyond the page`);
  assert.ok(g.x >= 0 && g.y >= 0 && g.x + g.w <= 1920 && g.y + g.h <= 1080, `off the screen: ${JSON.stringify(g)}`);
  mkdirSync(SHOTS, { recursive: true });
  const shot = join(SHOTS, "windows-launcher-window.png");
  await run("import", ["-window", id, shot]);
  assert.equal(await run("identify", ["-format", "%wx%h", shot]), `${g.w}x${g.h}`);
});

test("moved and resized, or maximised, the window comes back that way at the next start", { skip }, async () => {
  let id = await launcherWindow();
  await run("xdotool", ["windowmove", id, "150", "120"]);
  await run("xdotool", ["windowsize", id, "1100", "720"]);
  const placed = { x: 150, y: 120, w: 1100, h: 720 };
  await waitFor("the new place", async () => JSON.stringify(await geometry(id)) === JSON.stringify(placed));

  assert.deepEqual(await env.launcher.close(), { code: 0, signal: null }, "the launcher did not end when closed");
  await env.launcher.start();
  id = await waitFor("the launcher's window", launcherWindow);
  assert.deepEqual(savedPlace(), { x: 150, y: 120, w: 1100, h: 720 });
  await waitFor("the window where it was left", async () => JSON.stringify(await geometry(id)) === JSON.stringify(placed), 10000);

  // Maximised: no window manager here to maximise it by hand (nor to show it maximised on the
  // display), so the saved place says it was, as a launcher closed maximised leaves it. Closed again,
  // the window's own placement keeps both the state and the place it returns to.
  assert.deepEqual(await env.launcher.close(), { code: 0, signal: null });
  const settings = JSON.parse(readFileSync(join(env.launcher.dataDir, "settings.json"), "utf8"));
  writeFileSync(join(env.launcher.dataDir, "settings.json"), JSON.stringify({ ...settings, window: { ...placed, max: true } }));
  await env.launcher.start();
  await waitFor("the launcher's window", launcherWindow);
  assert.deepEqual(await env.launcher.close(), { code: 0, signal: null });
  assert.deepEqual(savedPlace(), { ...placed, max: true });
});
