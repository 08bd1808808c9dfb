// Reading the keyed address from a Windows launcher's forwarding page, as the Wine harness does.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { awaitKeyedAddress, windowsForwardPage } from "./lib/winpage.js";

const key = "0123456789abcdef".repeat(3);
const page = (url) =>
  `<!doctype html>\n<meta charset="utf-8">\n<meta http-equiv="refresh" content="0;url=${url.replaceAll("&", "&amp;")}">\n` +
  `<title>Kalmirô</title>\n<a href="${url.replaceAll("&", "&amp;")}">Kalmirô</a>\n`;

test("the address, its origin and its key, once the launcher has written the page", async () => {
  const local = mkdtempSync(join(tmpdir(), "klmr-winpage-"));
  try {
    const file = windowsForwardPage(local);
    assert.equal(file, join(local, "Kalmirova", "page", "page.html"));
    // Written a moment after the harness starts waiting, as a launcher starting up does.
    setTimeout(() => {
      mkdirSync(dirname(file), { recursive: true });
      writeFileSync(file, page(`http://127.0.0.1:49200/#k=${key}&lang=en`));
    }, 200);
    const got = await awaitKeyedAddress(local, 5000);
    assert.deepEqual(got, { url: `http://127.0.0.1:49200/#k=${key}&lang=en`, origin: "http://127.0.0.1:49200", key, lang: "en" });

    for (const wrong of [`http://example.com/#k=${key}&lang=en`, `http://127.0.0.1:49200/#k=short&lang=en`]) {
      writeFileSync(file, page(wrong));
      await assert.rejects(awaitKeyedAddress(local, 1000), /forwards|sends the browser/, wrong);
    }
    rmSync(file);
    await assert.rejects(awaitKeyedAddress(local, 300), /timed out/);
  } finally {
    rmSync(local, { recursive: true, force: true });
  }
});
