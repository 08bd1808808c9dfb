// node bench/page_paint.mjs PAGE_URL MINIMAL_URL [loads]
// Loads the launcher's page and a minimal page in turns, each in a fresh browser context (nothing
// cached), in one headless Chromium; prints the median first contentful paint of each, their ratio,
// and the bytes the page's own files took per load (headers included).
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const { chromium } = createRequire(join(root, "tests/e2e/package.json"))("playwright-core");
const [pageUrl, minimalUrl, loadsArg] = process.argv.slice(2);
const loads = Number(loadsArg ?? 15);

const browser = await chromium.launch({
  executablePath: process.env.KLMR_CHROMIUM,
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--no-first-run"],
});

async function measure(url) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 640 } });
  const page = await context.newPage();
  await page.goto(url, { waitUntil: "load" });
  // Fonts start loading once text is laid out; wait for them and for anything late.
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(300);
  const m = await page.evaluate(() => {
    const nav = performance.getEntriesByType("navigation")[0];
    const fcp = performance.getEntriesByName("first-contentful-paint")[0];
    const files = performance.getEntriesByType("resource").filter((r) => !new URL(r.name).pathname.startsWith("/api/"));
    return {
      fcp: fcp ? fcp.startTime : NaN,
      dcl: nav.domContentLoadedEventEnd,
      bytes: nav.transferSize + files.reduce((s, r) => s + r.transferSize, 0),
      body: nav.encodedBodySize + files.reduce((s, r) => s + r.encodedBodySize, 0),
      requests: 1 + files.length,
    };
  });
  await context.close();
  return m;
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

await measure(pageUrl); // warm-up: the first load of a browser pays for its own start
await measure(minimalUrl);
const runs = { page: [], minimal: [] };
for (let i = 0; i < loads; i++) {
  runs.page.push(await measure(pageUrl));
  runs.minimal.push(await measure(minimalUrl));
}
await browser.close();

const row = (name, rs) => {
  const fcp = median(rs.map((r) => r.fcp));
  const dcl = median(rs.map((r) => r.dcl));
  console.log(
    `${name.padEnd(8)} FCP median ${fcp.toFixed(0).padStart(4)} ms (range ${Math.min(...rs.map((r) => r.fcp)).toFixed(0)}-` +
      `${Math.max(...rs.map((r) => r.fcp)).toFixed(0)})  DOMContentLoaded ${dcl.toFixed(0).padStart(4)} ms  ` +
      `${rs[0].requests} requests, ${rs[0].bytes} bytes per load (bodies ${rs[0].body})`,
  );
  return fcp;
};
console.log(`${loads} loads of each, in turns, fresh context each`);
const a = row("page", runs.page);
const b = row("minimal", runs.minimal);
console.log(`ratio    ${(a / b).toFixed(2)}`);
