// The keyed address of a Kalmirova.exe in browser mode under Wine. The launcher writes its forwarding
// page to "%LOCALAPPDATA%\Kalmirova\page\page.html"; a harness that starts it with LOCALAPPDATA set to
// a Unix folder of its own (through `winepath -w`) finds the page below that folder.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { forwardTarget, waitFor } from "./harness.js";

const KEYED = /^http:\/\/127\.0\.0\.1:(\d+)\/#k=([0-9a-f]{48})&lang=(vi|en)$/;

export function windowsForwardPage(localAppData) {
  return join(localAppData, "Kalmirova", "page", "page.html");
}

// Waits for the page and returns the address it forwards to, with its origin and key.
export async function awaitKeyedAddress(localAppData, timeoutMs = 60000) {
  const page = windowsForwardPage(localAppData);
  const url = await waitFor("the launcher's forwarding page", () => existsSync(page) && forwardTarget(pathToFileURL(page).href), timeoutMs);
  const m = KEYED.exec(url);
  if (!m) throw new Error("the forwarding page sends the browser to " + url);
  return { url, origin: `http://127.0.0.1:${m[1]}`, key: m[2], lang: m[3] };
}
