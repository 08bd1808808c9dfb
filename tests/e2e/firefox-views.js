// The page's main views in a stock Firefox over WebDriver BiDi, in both languages: each tab and the
// settings panel opens, its texts are in the page's language, no script error is raised; a screenshot
// of each goes to the screenshots folder.
//   node tests/e2e/firefox-views.js FIREFOX PROFILE_DIR ORIGIN KEY SHOTS_DIR
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchFirefox } from "./lib/bidi.js";

const [firefox, profile, origin, key, shots] = process.argv.slice(2);
const views = [
  // [what is clicked, what must show, its label in Vietnamese, in English]
  ['.tab[data-tab="news"]', "#tab-news", "📰 Tin tức", "📰 News"],
  ['.tab[data-tab="accounts"]', "#tab-accounts", "👤 Tài khoản", "👤 Accounts"],
  ['.tab[data-tab="auto"]', "#tab-auto", "🤖 Trợ thủ", "🤖 Assistant"],
  ['.tab[data-tab="click"]', "#tab-click", "🖱️ Auto click", "🖱️ Auto click"],
  ["#settings-btn", "#settings", "⚙ Cài đặt", "⚙ Settings"],
];

const session = await launchFirefox(firefox, profile);
const scriptErrors = [];
try {
  await session.send("session.subscribe", { events: ["log.entryAdded"] });
  session.onEvent((msg) => {
    if (msg.method === "log.entryAdded" && msg.params.type === "javascript") scriptErrors.push(msg.params.text);
  });
  const { contexts } = await session.send("browsingContext.getTree", {});
  const context = contexts[0].context;
  await session.send("browsingContext.setViewport", { context, viewport: { width: 1000, height: 640 } });
  for (const lang of ["vi", "en"]) {
    // a new document each time: a change of the address's fragment alone would not load the page again
    await session.send("browsingContext.navigate", { context, url: "about:blank", wait: "complete" });
    await session.send("browsingContext.navigate", { context, url: `${origin}/#k=${key}&lang=${lang}`, wait: "complete" });
    // the page has read its state once it shows the language it was given
    await session.waitFor(context, `the page in ${lang}`, `document.documentElement.lang === ${JSON.stringify(lang)} && !!document.querySelector(".tab.active")`);
    for (const [button, body, vi, en] of views) {
      const label = await session.evaluate(context, `document.querySelector(${JSON.stringify(button)}).textContent.trim()`);
      assert.equal(label, lang === "vi" ? vi : en, `${button} in ${lang}`);
      await session.evaluate(context, `document.querySelector(${JSON.stringify(button)}).click()`);
      await session.waitFor(context, `${body} to show`, `(() => { const e = document.querySelector(${JSON.stringify(body)}); return !!e && !e.hidden && e.getClientRects().length > 0; })()`);
      // shot once opening transitions have ended (endless ones, like the status dot, never do)
      await session.waitFor(context, `${body}'s transitions`, `document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getComputedTiming().iterations === Infinity)`);
      const { data } = await session.send("browsingContext.captureScreenshot", { context });
      const name = `firefox-${body.slice(1)}-${lang}.png`;
      writeFileSync(join(shots, name), Buffer.from(data, "base64"));
      console.log(`firefox ${lang}: ${body} shown (${name})`);
    }
  }
  assert.deepEqual(scriptErrors, [], "script errors in Firefox");
} finally {
  await session.close();
}
