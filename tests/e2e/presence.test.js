// Discord presence through the real IPC endpoint: the game's status arrives with the game's process id
// while it runs, and the connection is closed (Discord clears the status) once it ends.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { environment, startDiscord, waitFor } from "./lib/harness.js";
import { launcherState, requireProjector } from "./lib/games.js";

const env = environment();
let discord;

before(async () => {
  await env.setUp();
  discord = await startDiscord(env.launcher);
});
after(async () => {
  await discord?.stop();
  await env.tearDown();
});

const activities = () =>
  discord
    .frames()
    .filter((f) => f.opcode === 1)
    .map((f) => JSON.parse(f.payload))
    .filter((p) => p.cmd === "SET_ACTIVITY");

test("a running game shows in Discord with its process id, and its end closes the status", async () => {
  await requireProjector(env);
  const saved = await env.launcher.api("/api/accounts/save", { username: "demo", password: "demo123", title: "", originalId: "" });
  assert.equal(saved.body.ok, true, JSON.stringify(saved.body));
  const on = await env.launcher.api("/api/settings", { discord: true });
  assert.equal(on.body.ok, true, JSON.stringify(on.body));
  assert.deepEqual(activities(), [], "a status before any game");

  const played = await env.launcher.api("/api/play", { id: "owned:demo", noLogin: false });
  assert.equal(played.body.ok, true, JSON.stringify(played.body));
  const game = await waitFor("the game to run", async () =>
    ((await launcherState(env)).instances ?? []).find((i) => i.id === "owned:demo" && i.pid > 0),
  30000);
  const shown = await waitFor("the status in Discord", () => activities().at(-1), 30000);
  assert.equal(shown.args.pid, game.pid, "the status is tied to another process");
  assert.ok(shown.args.activity, JSON.stringify(shown));
  assert.equal(discord.frames()[0].opcode, 0, "the connection did not start with the handshake");

  await env.launcher.api("/api/stop", { id: "owned:demo" });
  await waitFor("the game to end", async () => ((await launcherState(env)).instances ?? []).length === 0, 20000);
  await waitFor("the status to be closed", () => discord.frames().at(-1)?.opcode === 2, 20000);
});
