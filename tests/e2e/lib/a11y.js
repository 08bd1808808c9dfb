// Accessibility check of what the page shows, with axe-core's own script injected into the page.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";

const AXE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const FAILING = new Set(["serious", "critical"]);

// Fails on any serious or critical violation on the page as it is now (hidden parts are not checked),
// naming each rule, its impact and the elements it found.
export async function expectNoSeriousA11y(page, label) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.evaluate(AXE);
  const { violations } = await page.evaluate((options) => window.axe.run(document, options), { resultTypes: ["violations"] });
  const bad = violations.filter((v) => FAILING.has(v.impact));
  if (bad.length === 0) return;
  const lines = bad.flatMap((v) => [
    `${v.id} (${v.impact}): ${v.help}`,
    ...v.nodes.map((n) => `    ${n.target.join(" ")}${n.failureSummary ? " - " + n.failureSummary.replace(/\s+/g, " ") : ""}`),
  ]);
  assert.fail(`${label}: ${bad.length} serious or critical accessibility violation(s)\n  ${lines.join("\n  ")}`);
}
