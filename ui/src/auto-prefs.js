// The assistant panel's preferences as the page keeps them: read once from the
// launcher, changed in place, and sent whole 400 ms after the last change.
import { PREFS_SAVE_MS } from "./auto-model.js";

const list = (v) => (Array.isArray(v) ? v.filter((x) => typeof x === "string") : []);
const record = (v) => (v && typeof v === "object" && !Array.isArray(v) ? v : {});

// A record with every field present, whatever the launcher or an old file gave.
export function prefsFrom(raw) {
  const p = record(raw);
  const picks = {};
  for (const [id, kinds] of Object.entries(record(p.picks))) picks[id] = list(kinds);
  const values = {};
  for (const [id, kinds] of Object.entries(record(p.values))) {
    values[id] = {};
    for (const [kind, params] of Object.entries(record(kinds))) {
      values[id][kind] = {};
      for (const [k, v] of Object.entries(record(params))) if (typeof v === "string") values[id][kind][k] = v;
    }
  }
  return {
    collapsed: list(p.collapsed),
    picks,
    values,
    pins: list(p.pins),
    hideLocked: p.hideLocked === true,
    logOpen: p.logOpen === true,
    histClosed: p.histClosed === true,
    presets: Array.isArray(p.presets)
      ? p.presets.filter((x) => x && typeof x.name === "string").map((x) => ({ name: x.name, kinds: list(x.kinds) }))
      : [],
    boardClosed: p.boardClosed === true,
  };
}

export function createPrefs({ api, timers = globalThis }) {
  let prefs = prefsFrom({});
  let changed = false;
  let timer = null;

  async function load() {
    const reply = await api.get("/api/auto/prefs");
    // a change made while the read was on its way wins; it is saved whole soon
    if (reply.ok && !changed) prefs = prefsFrom(reply.prefs);
    return prefs;
  }

  function save() {
    timer = null;
    return api.post("/api/auto/prefs", prefs);
  }

  // Applies a change and schedules the save.
  function change(fn) {
    fn(prefs);
    changed = true;
    if (timer !== null) timers.clearTimeout(timer);
    timer = timers.setTimeout(save, PREFS_SAVE_MS);
  }

  return { load, change, get: () => prefs };
}
