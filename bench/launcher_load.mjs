// node bench/launcher_load.mjs [seconds]   (KLMR_E2E_BUILD names the build; bench/launcher_load.sh sets it)
// The launcher against the simulated service with two stand-in games running and its page open and
// polling in headless Chromium; after a short settling, prints the launcher's resident memory, its CPU
// share of one core over the window, its thread count and where the resident memory is, per mapping.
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
// Resident kB per mapping, from /proc/PID/smaps: each file by name (a shared library's segments
// together), the heap, the stacks, and anonymous mappings (thread stacks and malloc arenas are these).
const breakdown = (pid) => {
  const sums = new Map();
  let name = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
    const head = line.match(/^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/);
    if (head) {
      name = head[1] === "" ? "[anonymous]" : head[1].replace(/^.*\//, "");
      continue;
    }
    const rss = line.match(/^Rss:\s+(\d+) kB/);
    if (rss) sums.set(name, (sums.get(name) ?? 0) + Number(rss[1]));
  }
  return [...sums].filter(([, kb]) => kb > 0).sort((a, b) => b[1] - a[1]);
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
  console.log("resident kB per mapping:");
  for (const [what, kb] of breakdown(pid)) console.log(`  ${String(kb).padStart(6)}  ${what}`);
} finally {
  await env.tearDown();
}
