// Accessibility check of what the page shows, with axe-core's own script injected into the page.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { lowContrastText } from "./contrast.js";

const AXE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const FAILING = new Set(["serious", "critical"]);

// Fails on any serious or critical violation on the page as it is now (hidden parts are not checked),
// naming each rule, its impact and the elements it found.
export async function expectNoSeriousA11y(page, label) {
  if (!(await page.evaluate(() => typeof window.axe === "object"))) await page.evaluate(AXE);
  // Measured as the player sees it once the opening animations (fades, slides) have ended.
  await page.waitForFunction(() =>
    document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getComputedTiming().endTime === Infinity),
  );
  const { violations } = await page.evaluate((options) => window.axe.run(document, options), { resultTypes: ["violations"] });
  const bad = violations.filter((v) => FAILING.has(v.impact));
  const lines = bad.flatMap((v) => [
    `${v.id} (${v.impact}): ${v.help}`,
    ...v.nodes.map((n) => `    ${n.target.join(" ")}${n.failureSummary ? " - " + n.failureSummary.replace(/\s+/g, " ") : ""}`),
  ]);
  // What axe leaves unchecked over gradients, measured here; as serious as axe's own contrast rule.
  const faint = await page.evaluate(lowContrastText);
  if (faint.length) lines.push("small-text-contrast (serious): small text needs 4.5:1 on every background it is drawn on", ...faint.map((f) => "    " + f));
  if (lines.length === 0) return;
  assert.fail(`${label}: serious or critical accessibility violations\n  ${lines.join("\n  ")}`);
}
