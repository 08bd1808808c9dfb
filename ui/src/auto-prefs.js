// The assistant panel's preferences as the page keeps them: read from the launcher (again and again
// until a read succeeds), changed in place, and sent whole 400 ms after the last change. Nothing is
// sent before a read has succeeded: the launcher stores what it is sent, so a record made without
// the stored one would wipe the player's presets, values and picks.
import { PREFS_SAVE_MS } from "./auto-model.js";

// Pauses between failed reads: quick at first, then every half minute.
export const PREFS_RETRY_MS = [1000, 2000, 5000, 10000, 30000];

const list = (v) => (Array.isArray(v) ? v.filter((x) => typeof x === "string") : []);
const record = (v) => (v && typeof v === "object" && !Array.isArray(v) ? v : {});
const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
const clone = (v) => JSON.parse(JSON.stringify(v));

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

// A list the player changed from `base` to `mine`, applied to `stored`: what was taken out goes,
// what was added comes after the stored entries.
function mergeList(base, mine, stored) {
  if (same(base, mine)) return stored;
  const out = stored.filter((x) => !(base.includes(x) && !mine.includes(x)));
  for (const x of mine) if (!base.includes(x) && !out.includes(x)) out.push(x);
  return out;
}

// Entries of a map keyed by `key`: one the player changed or removed wins, the others stay stored.
function mergeMap(base, mine, stored, inner = (b, m) => m) {
  const out = { ...stored };
  for (const k of new Set([...Object.keys(base), ...Object.keys(mine)])) {
    if (same(base[k], mine[k])) continue;
    if (mine[k] === undefined) delete out[k];
    else out[k] = inner(base[k] ?? {}, mine[k], out[k] ?? {});
  }
  return out;
}

function mergePresets(base, mine, stored) {
  const byName = (l, n) => l.find((p) => p.name === n);
  let out = stored.filter((p) => !(byName(base, p.name) && !byName(mine, p.name)));
  for (const p of mine) {
    if (same(byName(base, p.name), p)) continue;
    out = byName(out, p.name) ? out.map((x) => (x.name === p.name ? p : x)) : [...out, p];
  }
  return out;
}

// The changes the player made from `base` to `mine`, applied to the `stored` record.
export function mergePrefs(base, mine, stored) {
  const out = clone(stored);
  out.collapsed = mergeList(base.collapsed, mine.collapsed, out.collapsed);
  out.pins = mergeList(base.pins, mine.pins, out.pins);
  out.presets = mergePresets(base.presets, mine.presets, out.presets);
  out.picks = mergeMap(base.picks, mine.picks, out.picks);
  // values: per account, per kind, per key
  out.values = mergeMap(base.values, mine.values, out.values, (b, m, s) =>
    mergeMap(b, m, s, (b2, m2, s2) => mergeMap(b2, m2, s2)),
  );
  for (const k of ["hideLocked", "logOpen", "histClosed", "boardClosed"]) if (base[k] !== mine[k]) out[k] = mine[k];
  return clone(out);
}

export function createPrefs({ api, timers = globalThis }) {
  let prefs = prefsFrom({});
  const base = prefsFrom({}); // what changes before the first good read were made on
  let loaded = false;
  let changed = false;
  let timer = null;
  let loading = null;

  function schedule() {
    if (timer !== null) timers.clearTimeout(timer);
    timer = timers.setTimeout(save, PREFS_SAVE_MS);
  }

  // Resolves with the record once a read has succeeded; failed reads are retried.
  function load() {
    loading ??= (async () => {
      for (let attempt = 0; ; attempt++) {
        const reply = await api.get("/api/auto/prefs");
        if (reply?.ok === true) {
          const stored = prefsFrom(reply.prefs);
          prefs = changed ? mergePrefs(base, prefs, stored) : stored;
          loaded = true;
          if (changed) schedule();
          return prefs;
        }
        const pause = PREFS_RETRY_MS[Math.min(attempt, PREFS_RETRY_MS.length - 1)];
        await new Promise((resolve) => timers.setTimeout(resolve, pause));
      }
    })();
    return loading;
  }

  function save() {
    timer = null;
    // Without the stored record the page holds only its own changes: they wait for the read.
    if (!loaded) return null;
    return api.post("/api/auto/prefs", prefs);
  }

  // Applies a change and schedules the save.
  function change(fn) {
    fn(prefs);
    changed = true;
    schedule();
  }

  return { load, change, get: () => prefs, loaded: () => loaded };
}
