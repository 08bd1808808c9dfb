import { describe, expect, test, vi } from "vitest";
import { createApi, UNREACHABLE } from "./api.js";

const KEY = "9c1e5b7d2a";
const json = (value, status = 200) =>
  new Response(JSON.stringify(value), { status, headers: { "Content-Type": "application/json" } });

describe("api client with a key", () => {
  test("post sends the key, the JSON content type and the body", async () => {
    const fetch = vi.fn(async () => json({ ok: true, id: "owned:an" }));
    const api = createApi({ key: KEY, fetch });

    const reply = await api.post("/api/play", { id: "owned:an", noLogin: false });

    expect(reply).toEqual({ ok: true, id: "owned:an" });
    expect(fetch).toHaveBeenCalledTimes(1);
    const [path, init] = fetch.mock.calls[0];
    expect(path).toBe("/api/play");
    expect(init.method).toBe("POST");
    expect(init.headers["X-Launcher-Key"]).toBe(KEY);
    expect(init.headers["Content-Type"]).toBe("application/json");
    expect(JSON.parse(init.body)).toEqual({ id: "owned:an", noLogin: false });
  });

  // What the launcher gets back must be what it listed, byte for byte, however large.
  test.each([
    ["a share key", "/api/share/list", "keys", "/api/share/revoke", "keyId", "12345678901234567890123"],
    ["a small share key", "/api/share/list", "keys", "/api/share/revoke", "keyId", "17"],
    ["a run", "/api/auto/history", "history", "/api/auto/history", "run", "9007199254740993"],
    ["a run at 2^53", "/api/auto/history", "history", "/api/auto/history", "run", "9007199254740992"],
    ["a small run", "/api/auto/history", "history", "/api/auto/history", "run", "17"],
  ])("the id of %s goes back as it came", async (_, listPath, listKey, path, field, id) => {
    const listed = `{"ok":true,"${listKey}":[{"id":${id},"label":"x"}]}`;
    const fetch = vi.fn(async () => new Response(listed, { status: 200 }));
    const api = createApi({ key: KEY, fetch });
    const rows = (await api.post(listPath, { id: "owned:an" }))[listKey];
    expect(String(rows[0].id)).toBe(id);
    await api.post(path, { id: "owned:an", [field]: rows[0].id });
    expect(fetch.mock.calls[1][1].body).toBe(`{"id":"owned:an","${field}":${id}}`);
  });

  test("a failure reply from the launcher is passed through", async () => {
    const failure = { ok: false, error: "Không kết nối được máy chủ", network: true, code: "network" };
    const api = createApi({ key: KEY, fetch: async () => json(failure) });
    expect(await api.post("/api/play", {})).toEqual(failure);
  });

  test("state is fetched with the key and returned as parsed", async () => {
    const fetch = vi.fn(async () => json({ version: "1.8.1", online: 5, onlineKnown: true }));
    const api = createApi({ key: KEY, fetch });

    expect(await api.state()).toEqual({ version: "1.8.1", online: 5, onlineKnown: true });
    const [path, init] = fetch.mock.calls[0];
    expect(path).toBe("/api/state");
    expect(init.method ?? "GET").toBe("GET");
    expect(init.headers["X-Launcher-Key"]).toBe(KEY);
  });

  const broken = [
    ["network error", async () => Promise.reject(new TypeError("Failed to fetch"))],
    ["body that is not JSON", async () => new Response("<html>oops</html>", { status: 200 })],
    ["cut JSON body", async () => new Response('{"ok": tr', { status: 200 })],
    ["JSON that is not an object", async () => json(null)],
    ["JSON array", async () => json([1, 2])],
    ["key refused by the guard", async () => new Response("forbidden", { status: 403 })],
    ["unknown route", async () => json({ ok: false, error: "not found" }, 404)],
  ];

  test.each(broken)("post never rejects: %s", async (_, fetch) => {
    const api = createApi({ key: KEY, fetch });
    expect(await api.post("/api/stop", { id: "owned:an" })).toEqual({ ok: false, error: UNREACHABLE });
  });

  test.each(broken)("get never rejects: %s", async (_, fetch) => {
    const api = createApi({ key: KEY, fetch });
    expect(await api.get("/api/auto/prefs")).toEqual({ ok: false, error: UNREACHABLE });
  });

  test.each(broken)("state gives nothing to draw: %s", async (_, fetch) => {
    const api = createApi({ key: KEY, fetch });
    expect(await api.state()).toBeNull();
  });

  test("failure replies are separate objects", async () => {
    const api = createApi({ key: KEY, fetch: async () => Promise.reject(new Error("down")) });
    const a = await api.post("/api/stop", {});
    a.error = "changed by a view";
    expect((await api.post("/api/stop", {})).error).toBe(UNREACHABLE);
  });
});

describe("api client without a key", () => {
  test("answers from the sample and never calls fetch", async () => {
    const fetch = vi.fn();
    vi.stubGlobal("fetch", fetch);
    try {
      const api = createApi({ key: "" });
      const state = await api.state();
      expect(state.onlineKnown).toBe(true);
      expect(state.accounts.length).toBe(2);
      expect(state.instances.length).toBe(2);
      expect((await api.post("/api/play", { id: "" })).ok).toBe(true);
      expect(fetch).not.toHaveBeenCalled();
    } finally {
      vi.unstubAllGlobals();
    }
  });

  test("a view changing the sample does not change the next poll", async () => {
    const api = createApi({});
    const first = await api.state();
    first.accounts.length = 0;
    first.settings.fps = 60;
    const second = await api.state();
    expect(second.accounts.length).toBe(2);
    expect(second.settings.fps).toBe(24);
  });
});
