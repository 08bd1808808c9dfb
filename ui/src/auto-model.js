// What the assistant tab shows, as pure functions of the polled state, the
// catalogue, the status and the panel preferences.
import { compareIdsDesc } from "./exactjson.js";

export const MAX_PICKS = 30;
export const MAX_PINS = 30;
export const MAX_PRESETS = 8;
export const PRESET_NAME_MAX = 40;
export const STATUS_POLL_MS = 3000;
export const PREFS_SAVE_MS = 400;
export const LOG_LINES = 12;
export const GUEST = "guest";
export const DEFAULT_PRESET = "Chuỗi hằng ngày";

const list = (v) => (Array.isArray(v) ? v : []);
const record = (v) => (v && typeof v === "object" && !Array.isArray(v) ? v : {});
const text = (v) => (typeof v === "string" ? v : v === undefined || v === null ? "" : String(v));

export const GROUPS = [
  { id: "quest", title: "📜 Nhiệm vụ", kinds: ["quests", "callboard", "tri_an", "tru_ma", "guild_loop", "class_quest", "pet_loop", "clan_loop", "than_tu", "loop200"] },
  { id: "daily", title: "📅 Hằng ngày", kinds: ["chores", "bi_canh", "kim_phieu", "mys_craft", "star_train"] },
  { id: "boss", title: "👹 Boss", kinds: ["boss_line", "daily_boss", "npc_loop", "treasure"] },
  { id: "dungeon", title: "🏰 Phụ bản & Đấu", kinds: ["sweep", "star_sweep", "nine_boss", "hmt_tower", "pet_arena"] },
  { id: "event", title: "🎉 Sự kiện", kinds: ["xcds", "pick", "world_boss", "quiz"] },
  { id: "life", title: "🌿 Nghề & Sinh hoạt", kinds: ["fishing", "herb", "farm", "home_garden", "estate", "catch_pet", "pet_fuse"] },
];
export const PIN_SECTION = { id: "pin", title: "⭐ Hay dùng" };
export const OTHER_SECTION = { id: "other", title: "🧩 Khác" };

// ---- characters ----

// The running games the assistant can work for: logged-in, started, not the guest.
export function characters(state) {
  const names = record(state?.autoChars);
  return list(state?.instances)
    .filter((i) => i && i.id !== GUEST && i.starting !== true && text(i.username) !== "")
    .map((i) => {
      const username = text(i.username);
      const char = text(names[i.id]);
      return { id: i.id, username, name: char || username || i.id };
    });
}

// The character select's text: "Name (username)", or the username alone.
export function characterOption(c) {
  return c.name !== c.username ? c.name + " (" + c.username + ")" : c.username;
}

// The character to show: the one the player chose while it runs (its game may leave for a moment, as when
// it is reopened after a drop, and it comes back to it), else the one shown while it runs, else the first.
export function pickCharacter(chars, selected, picked = "") {
  for (const id of [picked, selected]) if (id && chars.some((c) => c.id === id)) return id;
  return chars[0]?.id ?? "";
}

// ---- catalogue sections ----

// Sections in display order, empty ones left out. A pinned kind shows only under pins.
export function sectionsOf(entries, pins, { hideLocked = false } = {}) {
  const shown = list(entries).filter((e) => e && typeof e.id === "string" && (!hideLocked || e.allowed === true));
  const byKind = new Map(shown.map((e) => [e.id, e]));
  const pinned = list(pins).filter((k) => byKind.has(k));
  const pinSet = new Set(pinned);
  const grouped = new Set(GROUPS.flatMap((g) => g.kinds));
  const sections = [{ ...PIN_SECTION, entries: pinned.map((k) => byKind.get(k)) }];
  for (const g of GROUPS) {
    sections.push({ id: g.id, title: g.title, entries: g.kinds.filter((k) => byKind.has(k) && !pinSet.has(k)).map((k) => byKind.get(k)) });
  }
  sections.push({ ...OTHER_SECTION, entries: shown.filter((e) => !grouped.has(e.id) && !pinSet.has(e.id)) });
  return sections.filter((s) => s.entries.length > 0);
}

// Lower case, without accents, "đ" as "d": what search compares.
export function fold(s) {
  return text(s)
    .toLowerCase()
    .normalize("NFD")
    .replace(/\p{M}/gu, "")
    .replace(/đ/g, "d");
}

export function matches(entry, query) {
  const q = fold(query).trim();
  return q === "" || fold(text(entry.name) + " " + text(entry.desc)).includes(q);
}

// The sections with only their matching rows; `none` when nothing matched.
export function searchSections(sections, query) {
  const found = sections.map((s) => ({ ...s, entries: s.entries.filter((e) => matches(e, query)) })).filter((s) => s.entries.length > 0);
  return { sections: found, none: found.length === 0 && sections.length > 0 };
}

// ---- parameters (all values are text) ----

const options = (p) => list(p?.options);
const isOption = (p, v) => options(p).some((o) => text(o.value) === v);

export function paramDefault(p) {
  const def = text(p?.default);
  if (p?.type === "bool") return def === "1" ? "1" : "0";
  if (p?.multi === true) return def;
  if (isOption(p, def)) return def;
  return options(p).length > 0 ? text(options(p)[0].value) : def;
}

// A stored value, checked against the parameter as the catalogue has it now.
export function paramValue(p, stored) {
  if (stored === undefined || stored === null) return paramDefault(p);
  const v = text(stored);
  if (p?.type === "bool") return v === "1" ? "1" : "0";
  if (p?.multi === true) {
    const kept = v.split(",").filter((x) => x !== "" && isOption(p, x));
    if (kept.length > 0) return kept.join(",");
    return paramDefault(p) === "all" ? "all" : "";
  }
  return isOption(p, v) ? v : paramDefault(p);
}

// The ticked options of a multi-select value.
export function multiTicked(p, value) {
  return text(value)
    .split(",")
    .filter((x) => x !== "" && isOption(p, x));
}

export function multiSummary(p, value) {
  const n = multiTicked(p, value).length;
  if (n > 0) return "Đã chọn " + n;
  if (paramDefault(p) === "all") return "Tất cả";
  return p?.key === "reset" ? "Không dùng" : "Chưa chọn";
}

// The value after ticking or unticking one option of a multi-select.
export function multiToggle(p, value, option, on) {
  const ticked = multiTicked(p, value).filter((x) => x !== option);
  if (on) ticked.push(option);
  const order = options(p).map((o) => text(o.value));
  return ticked.sort((a, b) => order.indexOf(a) - order.indexOf(b)).join(",");
}

// The parameters of a kind for one account, every one with a value.
export function entryParams(entry, stored) {
  const kept = record(stored);
  const out = {};
  for (const p of list(entry?.params)) {
    if (p && typeof p.key === "string") out[p.key] = paramValue(p, kept[p.key]);
  }
  return out;
}

// Options of a multi-select whose label or group holds the search text.
export function filterOptions(p, query) {
  const q = fold(query).trim();
  return options(p).filter((o) => q === "" || fold(text(o.label) + " " + text(o.group)).includes(q));
}

// ---- picks ----

export function togglePick(picks, kind) {
  const cur = list(picks);
  if (cur.includes(kind)) return cur.filter((k) => k !== kind);
  return cur.length >= MAX_PICKS ? cur : [...cur, kind];
}

// "cả nhóm": ticks the section's allowed kinds not picked yet, or unticks them all.
export function toggleSection(picks, section) {
  const cur = list(picks);
  const allowed = section.entries.filter((e) => e.allowed === true).map((e) => e.id);
  if (allowed.length > 0 && allowed.every((k) => cur.includes(k))) return cur.filter((k) => !allowed.includes(k));
  const out = [...cur];
  for (const k of allowed) if (!out.includes(k) && out.length < MAX_PICKS) out.push(k);
  return out;
}

export function sectionAllPicked(picks, section) {
  const allowed = section.entries.filter((e) => e.allowed === true);
  return allowed.length > 0 && allowed.every((e) => list(picks).includes(e.id));
}

// The picked kinds the account may run, in pick order, as catalogue entries.
export function allowedPicks(picks, entries) {
  const byKind = new Map(list(entries).map((e) => [e.id, e]));
  return list(picks)
    .map((k) => byKind.get(k))
    .filter((e) => e && e.allowed === true);
}

// The queue request's items: one per picked allowed kind with its current parameters.
export function queueItems(picks, entries, values) {
  const vals = record(values);
  return allowedPicks(picks, entries).map((e) => ({ kind: e.id, name: text(e.name), params: entryParams(e, vals[e.id]) }));
}

export function picksText(picks, entries) {
  const names = allowedPicks(picks, entries).map((e, i) => i + 1 + ". " + text(e.name));
  return { count: names.length + " việc:", names: names.join(" → ") };
}

// ---- targets of a run ----

// `chosen`: "all", or a list of account ids ([] = the selected character).
export function targetIds(chosen, chars, selected) {
  if (chosen === "all") return chars.map((c) => c.id);
  const ids = list(chosen).filter((id) => chars.some((c) => c.id === id));
  return ids.length > 0 ? ids : selected ? [selected] : [];
}

export function targetSummary(chosen, chars, selected) {
  if (chosen === "all") return "Tất cả (" + chars.length + ")";
  const ids = targetIds(chosen, chars, selected);
  if (ids.length === 1) return chars.find((c) => c.id === ids[0])?.name ?? ids[0];
  return ids.length + " nhân vật";
}

export function queueActive(state, id) {
  return record(record(state?.autoQueues)[id]).active === true;
}

export function runButton({ count, targets, busy, state }) {
  let label = "▶ Chạy";
  if (count > 0) label += " " + count + " mục";
  if (count > 0 && targets.length > 1) label += " × " + targets.length;
  const allBusy = targets.length > 0 && targets.every((id) => queueActive(state, id));
  return { label, disabled: count === 0 || busy || allBusy || targets.length === 0 };
}

// ---- presets ----

export function presetName(name) {
  return [...text(name).trim()].slice(0, PRESET_NAME_MAX).join("").trim();
}

// Saves the allowed picks under a name; { refocus } when there is nothing to save.
export function savePreset(presets, name, kinds) {
  const clean = presetName(name);
  const cur = list(presets);
  if (clean === "" || kinds.length === 0) return { refocus: true };
  const at = cur.findIndex((p) => p.name === clean);
  if (at >= 0) return { presets: cur.map((p, i) => (i === at ? { name: clean, kinds: [...kinds] } : p)) };
  if (cur.length >= MAX_PRESETS) return { error: "Tối đa " + MAX_PRESETS + " chuỗi đã lưu, hãy xoá bớt một chuỗi trước." };
  return { presets: [...cur, { name: clean, kinds: [...kinds] }] };
}

// The preset's kinds this account may run, or the message when there is none.
export function loadPreset(preset, entries) {
  const allowed = new Set(list(entries).filter((e) => e.allowed === true).map((e) => e.id));
  const kinds = list(preset?.kinds).filter((k) => allowed.has(k)).slice(0, MAX_PICKS);
  if (kinds.length === 0) return { error: "Chuỗi " + '"' + text(preset?.name) + '"' + " không có việc nào tài khoản này dùng được." };
  return { kinds };
}

// ---- status, queue and history ----

const STATE_LABELS = { running: "Đang chạy", done: "Đã xong", stopped: "Đã dừng", error: "Dừng do lỗi" };
export const stateLabel = (s) => STATE_LABELS[s] ?? text(s);

export const QUEUE_MARKS = {
  pending: ["⏳", "Chờ tới lượt"],
  running: ["▶", "Đang chạy"],
  done: ["✓", "Đã xong"],
  error: ["✗", "Lỗi"],
  skipped: ["⏭", "Đã bỏ qua"],
  stopped: ["■", "Đã dừng"],
  cancelled: ["–", "Đã huỷ"],
};

// The error text of a reply.
export function replyError(reply) {
  const r = record(reply);
  if (typeof r.error === "string" && r.error !== "") return r.error;
  if (typeof r.message === "string" && r.message !== "") return r.message;
  return "Máy chủ không phản hồi";
}

// The status a reply carries, or null.
export function statusOf(reply) {
  const s = record(reply).status;
  return s && typeof s === "object" && !Array.isArray(s) ? s : null;
}

export const isRunning = (status) => status?.state === "running";

// The status line's step: while running the step, else the last log line.
export function statusStep(status) {
  if (!status) return "";
  if (isRunning(status)) return text(status.step);
  const logs = list(status.logs);
  const last = logs.length > 0 ? text(logs[logs.length - 1]?.text) : "";
  return last || text(status.step);
}

// The newest log lines first.
export function recentLogs(status) {
  return list(status?.logs).slice(-LOG_LINES).reverse();
}

// One run's identity, for closing the status box of that run only.
export const statusKey = (s) => (s ? [text(s.kind), text(s.startedAt), text(s.state)].join("|") : "");

export function queueView(queue) {
  const q = record(queue);
  const items = list(q.items);
  if (items.length === 0) return null;
  const finished = items.filter((i) => i.state !== "pending" && i.state !== "running").length;
  return {
    active: q.active === true,
    waiting: q.waiting === true,
    note: text(q.note),
    finished,
    total: items.length,
    items: items.map((it, i) => {
      const [mark, label] = QUEUE_MARKS[it.state] ?? ["•", text(it.state)];
      return { mark, label, name: text(it.name) || text(it.kind), kind: text(it.kind), state: text(it.state), note: it.state === "error" ? text(it.note) : "", current: q.active === true && i === q.current };
    }),
  };
}

// The kinds the active queue still has to do.
export function pendingKinds(queue) {
  const q = record(queue);
  if (q.active !== true) return new Set();
  return new Set(list(q.items).filter((i) => i.state === "pending").map((i) => i.kind));
}

// The status's recent runs and a fetched full list, one row per id, newest first.
export function mergeHistory(recent, full) {
  const seen = new Set();
  const out = [];
  for (const r of [...list(recent), ...list(full)]) {
    if (!r || r.id === undefined || r.id === null) continue;
    const key = String(r.id);
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(r);
  }
  return out.sort((a, b) => compareIdsDesc(a.id, b.id));
}

// The text under an opened history row once its log arrived.
export function runLogNotes(reply, lines) {
  const logs = list(reply?.logs);
  const dropped = Number(reply?.dropped) || 0;
  if (logs.length > 0) return { logs, more: dropped > 0 ? "… đã bỏ bớt " + dropped + " dòng cũ hơn" : "" };
  const n = Number(lines) || 0;
  return { logs: [], more: n > 0 ? "Nhật ký chi tiết đã được dọn bớt (" + n + " dòng)." : "Không có dòng nhật ký nào." };
}

const pad = (n) => String(n).padStart(2, "0");
export function clock(t, seconds = true) {
  const d = new Date(Number(t) * 1000);
  if (!Number.isFinite(d.getTime())) return "";
  return pad(d.getHours()) + ":" + pad(d.getMinutes()) + (seconds ? ":" + pad(d.getSeconds()) : "");
}

// ---- the rows of the list ----

export function vipBadge(entry) {
  const min = Number(entry?.minVip) || 0;
  const base = min === 0 ? "Miễn phí" : "VIP " + min + "+";
  return entry?.allowed === true ? base : "🔒 " + base;
}

export const needVip = (entry) => "Cần VIP " + (Number(entry?.minVip) || 0) + " trở lên";

// What one row shows and allows.
export function rowModel(entry, { picks, status, queue, busy }) {
  const running = isRunning(status) && status.kind === entry.id;
  const queued = !running && pendingKinds(queue).has(entry.id);
  const pick = list(picks).indexOf(entry.id);
  const allowed = entry.allowed === true;
  const queueOn = record(queue).active === true;
  return {
    pickNo: pick >= 0 ? pick + 1 : 0,
    tickDisabled: !allowed || busy,
    tickTip: allowed ? "Chọn để chạy lần lượt" : needVip(entry),
    running,
    queued,
    badge: vipBadge(entry),
    locked: !allowed,
    hasParams: list(entry.params).length > 0,
    startDisabled: !allowed || isRunning(status) || busy || queueOn,
    paramsDisabled: running || !allowed,
  };
}

export function sectionHead(section, { picks, status }) {
  const picked = section.entries.filter((e) => list(picks).includes(e.id)).length;
  return {
    count: section.entries.length,
    picked,
    running: isRunning(status) && section.entries.some((e) => e.id === status.kind),
    all: sectionAllPicked(picks, section),
  };
}

// ---- the all-characters board ----

export function boardModel(state) {
  const chars = characters(state);
  if (chars.length < 2) return null;
  const running = record(state?.autoRunning);
  const steps = record(state?.autoSteps);
  const queues = record(state?.autoQueues);
  let busy = 0;
  const rows = chars.map((c) => {
    const q = queueView(queues[c.id]);
    const job = Object.hasOwn(running, c.id);
    const active = q?.active === true;
    if (job || active) busy++;
    let line;
    if (job) line = { kind: "run", text: "● " + text(running[c.id]) + (text(steps[c.id]) ? " · " + text(steps[c.id]) : "") };
    else if (active && q.waiting) line = { kind: "wait", text: "Chờ trợ thủ đang chạy dừng" };
    else if (q && !active && q.note) line = { kind: "note", text: q.note };
    else line = { kind: "idle", text: "Đang rảnh" };
    return {
      id: c.id,
      name: c.name,
      username: c.username !== c.name ? c.username : "",
      progress: q ? "🗂 " + q.finished + "/" + q.total : "",
      canSkip: active,
      canStop: job || active,
      line,
    };
  });
  return { head: "● " + busy + "/" + chars.length + " đang chạy", rows, stopIds: rows.filter((r) => r.canStop).map((r) => r.id) };
}

// Starts the same queue for each target in turn. The selected character's queue
// comes back; failures are named by character when there are several targets.
export async function startQueues(api, { ids, items, chars, selected, tr = (s) => s }) {
  const failures = [];
  let queue;
  for (const id of ids) {
    const reply = await api.post("/api/auto/queue/start", { id, items });
    if (reply.ok === false) {
      const name = chars.find((c) => c.id === id)?.name ?? id;
      failures.push(ids.length > 1 ? name + ": " + tr(replyError(reply)) : tr(replyError(reply)));
    } else if (id === selected) queue = reply.queue ?? null;
  }
  return { queue, message: failures.join(" · ") };
}
