import { createDemoApi } from "./demo.js";
import { parseJSON, stringifyJSON } from "./exactjson.js";

export const KEY_HEADER = "X-Launcher-Key";
export const UNREACHABLE = "Launcher không phản hồi";

function unreachable() {
  return { ok: false, error: UNREACHABLE };
}

function isRecord(v) {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

// Client for the launcher's JSON API. Commands never reject: any transport or
// parse problem becomes a failure reply the views can show as it is.
export function createApi({ key, lang, fetch: fetchFn } = {}) {
  if (!key) return createDemoApi({ lang });
  const send = fetchFn ?? ((...args) => globalThis.fetch(...args));

  // Resolves to the reply object, or null when there is none to use. Big integers stay exact (see
  // exactjson.js).
  async function call(path, init) {
    try {
      const res = await send(path, init);
      if (!res.ok) return null;
      const data = parseJSON(await res.text());
      return isRecord(data) ? data : null;
    } catch {
      return null;
    }
  }

  return {
    demo: false,

    // The polled snapshot, or null when the poll failed.
    state() {
      return call("/api/state", { headers: { [KEY_HEADER]: key }, cache: "no-store" });
    },

    async get(path) {
      return (await call(path, { headers: { [KEY_HEADER]: key }, cache: "no-store" })) ?? unreachable();
    },

    // Exact integers of `body` (ids from an earlier reply) are sent as they were received.
    async post(path, body = {}) {
      const reply = await call(path, {
        method: "POST",
        headers: { [KEY_HEADER]: key, "Content-Type": "application/json" },
        body: stringifyJSON(body),
      });
      return reply ?? unreachable();
    },
  };
}
