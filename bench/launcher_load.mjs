// node bench/launcher_load.mjs [seconds]   (KLMR_E2E_BUILD names the build; bench/launcher_load.sh sets it)
// The launcher against the simulated service with two stand-in games running and its page open and
// polling in headless Chromium; after a short settling, prints the launcher's resident memory, its CPU
// share of one core over the window and its thread count.
import { readFileSync } from "node:fs";
import { environment, sleep } from "../tests/e2e/lib/harness.js";
import { twoGamesRunning } from "../tests/e2e/lib/games.js";

const seconds = Number(process.argv[2] ?? 60);
const status = (pid) => {
  const text = readFileSync(`/proc/${pid}/status`, "utf8");
  const field = (name) => Number(text.match(new RegExp(`^${name}:\\s*(\\d+)`, "m"))[1]);
  // RSS counts shared libraries' pages that other processes map too; PSS splits those among them.
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const roll = (name) => Number(rollup.match(new RegExp(`^${name}:\\s*(\\d+)`, "m"))[1]);
  return {
    rssKb: field("VmRSS"),
    hwmKb: field("VmHWM"),
    threads: field("Threads"),
    anonKb: field("RssAnon"),
    fileKb: field("RssFile"),
    pssKb: roll("Pss"),
    sharedKb: roll("Shared_Clean") + roll("Shared_Dirty"),
  };
};
// utime + stime in clock ticks (fields 14 and 15; the name in parentheses may hold spaces).
const ticks = (pid) => {
  const f = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return Number(f[11]) + Number(f[12]);
};
const TICKS_PER_S = 100; // Linux's USER_HZ

const env = environment();
try {
  await env.setUp();
  await twoGamesRunning(env);
  const pid = env.launcher.proc.child.pid;
  await sleep(5000);
  const before = status(pid);
  const t0 = ticks(pid);
  const start = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const t1 = ticks(pid);
  const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  const after = status(pid);
  const state = await env.launcher.api("/api/state");
  console.log(`${seconds} s, two games running (${state.body.instances.length} listed), page polling in Chromium`);
  console.log(`RSS ${after.rssKb} kB (at the start of the window ${before.rssKb} kB, peak ${after.hwmKb} kB)`);
  console.log(`  of which anonymous ${after.anonKb} kB, file pages ${after.fileKb} kB (shared with other processes ${after.sharedKb} kB); PSS ${after.pssKb} kB`);
  console.log(`CPU ${((100 * (t1 - t0)) / TICKS_PER_S / elapsed).toFixed(3)} % of one core`);
  console.log(`threads ${after.threads}`);
} finally {
  await env.tearDown();
}
