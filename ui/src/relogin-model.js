// The re-login box's rules, without the DOM: the setting as read, the option
// lists of the two selects and the status line.

export const DEFAULT_SETTING = Object.freeze({ on: false, charId: 0, lineId: 0, resume: true });

const asId = (v) => {
  const n = Number(v);
  return Number.isFinite(n) ? n : 0;
};
const isRecord = (v) => v !== null && typeof v === "object" && !Array.isArray(v);

// The defaults overlaid with a stored setting; a never-saved one (off, no resume,
// no character, no line) starts with resume on.
export function settingFrom(stored) {
  const s = { ...DEFAULT_SETTING };
  if (!isRecord(stored)) return s;
  if (typeof stored.on === "boolean") s.on = stored.on;
  if (stored.charId !== undefined) s.charId = asId(stored.charId);
  if (stored.lineId !== undefined) s.lineId = asId(stored.lineId);
  if (typeof stored.resume === "boolean") s.resume = stored.resume;
  if (!s.on && !s.resume && s.charId === 0 && s.lineId === 0) s.resume = true;
  return s;
}

export function listOf(v) {
  return Array.isArray(v) ? v.filter(isRecord) : [];
}

// What one read brings: the setting, the lists, `supported` and the view.
export function applyRead(box, reply) {
  if (!reply || reply.ok !== true) return { ...box, supported: false };
  return {
    ...box,
    setting: settingFrom(reply.setting),
    chars: listOf(reply.chars),
    lines: listOf(reply.lines),
    supported: reply.supported !== false,
    view: isRecord(reply.view) ? reply.view : box.view,
  };
}

const same = (a, b) => String(a) === String(b);

// Options of the character select: the one in play, then each character, then
// the chosen one when the list does not have it.
export function charOptions(chars, chosen, tr = (s) => s) {
  const opts = [{ value: "0", label: tr("Nhân vật đang chơi") }];
  for (const c of listOf(chars)) {
    opts.push({ value: String(c.id), label: tr(`${c.name ?? ""} (cấp ${c.level ?? 0})`) });
  }
  if (asId(chosen) !== 0 && !opts.some((o) => same(o.value, chosen))) {
    opts.push({ value: String(chosen), label: tr(`Nhân vật #${chosen}`) });
  }
  return opts;
}

export function lineOptions(lines, chosen, tr = (s) => s) {
  const opts = [{ value: "0", label: tr("Kênh đang chơi") }];
  for (const l of listOf(lines)) {
    opts.push({ value: String(l.id), label: l.open === false ? tr(`${l.name ?? ""} (đang đóng)`) : String(l.name ?? "") });
  }
  if (asId(chosen) !== 0 && !opts.some((o) => same(o.value, chosen))) {
    opts.push({ value: String(chosen), label: tr(`Kênh ${chosen}`) });
  }
  return opts;
}

// The name of the character and line that a re-login would enter, if known.
function target(box) {
  const view = box.view ?? {};
  const chosen = box.setting.charId;
  const ch = asId(chosen) !== 0 ? listOf(box.chars).find((c) => same(c.id, chosen)) : null;
  const name = asId(chosen) !== 0 ? ch?.name : view.charName;
  const lineId = asId(box.setting.lineId) !== 0 ? box.setting.lineId : view.lineId;
  let line = "";
  if (asId(lineId) !== 0) {
    line = listOf(box.lines).find((l) => same(l.id, lineId))?.name ?? `Kênh ${lineId}`;
  }
  return { name: name ?? "", line };
}

// The status line: { text, tone } with tone "bad", "warn" or "good", or null.
export function statusLine(box, tr = (s) => s) {
  if (box.saveError) return { text: tr(box.saveError), tone: "bad" };
  if (!box.setting.on) return null;
  if (box.supported === false) return { text: tr("Chưa lấy được danh sách nhân vật từ máy chủ, thử lại sau"), tone: "warn" };
  const view = box.view ?? {};
  const note = typeof view.note === "string" ? view.note : "";
  const tries = asId(view.tries);
  switch (view.phase) {
    case "lost":
      return { text: "⚠ " + tr(note || "Mất kết nối"), tone: "warn" };
    case "opening":
      return { text: "⏳ " + tr(note) + (tries > 1 ? tr(` (lần ${tries})`) : ""), tone: "warn" };
    case "failed":
      return { text: "✖ " + tr(note), tone: "bad" };
  }
  if (note) return { text: "✔ " + tr(note), tone: "good" };
  const { name, line } = target(box);
  if (name) return { text: tr("Sẽ vào lại:") + " " + name + (line ? " · " + tr(line) : ""), tone: "" };
  return { text: tr("Sẽ ghi nhớ nhân vật và kênh khi bạn vào game"), tone: "" };
}

// A setting exactly as the launcher says it stored it (no defaults for a never-saved one).
export function storedSetting(stored) {
  const s = { ...DEFAULT_SETTING, resume: false };
  if (!isRecord(stored)) return s;
  return { on: stored.on === true, charId: asId(stored.charId), lineId: asId(stored.lineId), resume: stored.resume === true };
}

// Whether the launcher stored what was sent (it turns a negative id into 0).
export function storedAsSent(sent, stored) {
  const id = (v) => Math.max(0, asId(v));
  return sent.on === stored.on && sent.resume === stored.resume && id(sent.charId) === stored.charId && id(sent.lineId) === stored.lineId;
}

// Accounts whose relaunch is pending or has given up while no game of theirs runs: the
// selected character's box cannot show them, so they are listed on their own.
export function waitingAccounts(state, selected) {
  const views = isRecord(state?.relogin) ? state.relogin : {};
  const running = new Set(listOf(state?.instances).map((i) => i.id));
  const accounts = listOf(state?.accounts);
  const out = [];
  for (const [id, view] of Object.entries(views)) {
    if (id === selected || running.has(id) || !isRecord(view) || typeof view.phase !== "string" || view.phase === "") continue;
    const a = accounts.find((x) => x.id === id);
    const name = String(a?.title || a?.username || id);
    out.push({ id, name, view });
  }
  return out;
}
