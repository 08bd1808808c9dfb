// Steps on the launcher page that several scenarios share.
import assert from "node:assert/strict";
import { PATIENCE } from "./harness.js";

export const row = (page, id) => page.locator(`.acc-row[data-id="${id}"]`);

export async function openTab(page, name) {
  await page.click(`.tab[data-tab="${name}"]`);
  await page.locator(`#tab-${name}`).waitFor({ state: "visible" });
}

export async function dialogTitle(page) {
  await page.locator("#modal").waitFor({ state: "visible" });
  return page.locator("#modal-title").innerText();
}

export async function closedDialog(page) {
  await page.locator("#modal").waitFor({ state: "hidden" });
}

// Adds an account through the dialog and waits for its row.
export async function addAccount(page, username, password, title = "") {
  await openTab(page, "accounts");
  await page.click("#acc-add");
  await page.fill("#acc-user", username);
  await page.fill("#acc-pass", password);
  if (title) await page.fill("#acc-title", title);
  await page.click("#acc-save");
  await closedDialog(page);
  await row(page, "owned:" + username.toLowerCase()).waitFor();
}

export async function text(locator) {
  return (await locator.innerText()).replace(/\s+/g, " ").trim();
}

export async function expectText(locator, want, what = "text", timeoutMs = 5000) {
  let got;
  for (const end = Date.now() + timeoutMs * PATIENCE; ; ) {
    got = await text(locator);
    if (want instanceof RegExp ? want.test(got) : got === want) return;
    if (Date.now() > end) break;
    await locator.page().waitForTimeout(100);
  }
  assert.fail(`${what}: got ${JSON.stringify(got)}, want ${want}`);
}
