// Ending a launcher from outside and starting it again on the same data folder, as a player who
// re-opens it would.
import { writeFileSync } from "node:fs";
import { sleep } from "./harness.js";

// Sends `signal` and waits (at most 5 s) for the process to end; returns how it ended.
export async function endLauncher(launcher, signal) {
  launcher.proc.child.kill(signal);
  const ended = await Promise.race([launcher.proc.exited, sleep(5000).then(() => null)]);
  if (!ended) throw new Error(`the launcher did not end within 5 s of ${signal}`);
  launcher.proc = null;
  return ended;
}

// Starts the launcher again; the page address it opens this time is the one kept.
export async function restartLauncher(launcher) {
  writeFileSync(launcher.opened, "");
  await launcher.start();
}
