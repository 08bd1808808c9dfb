// Set-up of the scenarios that need games in progress: two saved accounts, each with its game
// started from its row in the stand-in projector.
import assert from "node:assert/strict";
import { openPage, waitFor } from "./harness.js";
import { addAccount, openTab, row } from "./ui.js";

export const DEMO = "owned:demo";
export const SECOND = "owned:demo2";

export const launcherState = async (env) => (await env.launcher.api("/api/state")).body;

// Games start only with the stand-in projector built beside the launcher.
export async function requireProjector(env) {
  assert.equal((await launcherState(env)).flashFound, true, "no stand-in FlashPlayer.exe next to the launcher");
}

// Starts an account's game from its row and waits until the launcher has it running.
export async function playFromRow(env, page, id) {
  await openTab(page, "accounts");
  await row(page, id).locator(".acc-play").click();
  await waitFor(`the game of ${id}`, async () => (await launcherState(env)).instances?.some((i) => i.id === id && !i.starting), 20000);
}

// The simulator gets a second account ("demo2", with `second` as its further fields); both accounts
// are added through the page and their games started. Returns the page.
export async function twoGamesRunning(env, second = {}) {
  await requireProjector(env);
  await env.sim.control("account", { username: "demo2", password: "demo456", ...second });
  const page = await openPage(env.browser, env.launcher.url("vi"));
  await addAccount(page, "demo", "demo123");
  await addAccount(page, "demo2", "demo456");
  for (const id of [DEMO, SECOND]) await playFromRow(env, page, id);
  return page;
}

// Opens the assistant tab on a character and waits for `ready` to show.
export async function showCharacter(page, id, ready, timeout = 15000) {
  await openTab(page, "auto");
  await page.locator(".au-char").waitFor();
  await page.selectOption(".au-char", id);
  await page.locator(ready).first().waitFor({ timeout });
}
