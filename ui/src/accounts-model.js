// What the accounts list shows, from the polled state and the plays in flight.

export const GUEST = "guest";

const list = (v) => (Array.isArray(v) ? v : []);
const record = (v) => (v && typeof v === "object" && !Array.isArray(v) ? v : {});

export function maxInstances(state) {
  const n = state?.maxInstances;
  return Number.isInteger(n) && n > 0 ? n : 1;
}

// The fields the list is drawn from; the list redraws only when this changes. `inFlight` holds the
// accounts whose play was sent, `stopping` those whose stop was sent and not yet answered.
export function listPrint(state, inFlight, stopping = new Set()) {
  return JSON.stringify([
    list(state?.accounts),
    state?.lastUsedId ?? "",
    state?.highlight ?? "",
    list(state?.instances).map((i) => [i.id, i.starting === true]),
    [...inFlight].sort(),
    [...stopping].sort(),
    maxInstances(state),
    state?.flashFound !== false,
    record(state?.autoRunning),
  ]);
}

function playButton(id, state, inFlight, instance, stopping) {
  if (inFlight.has(id) || instance?.starting === true) return { kind: "starting", text: "Đang mở…", disabled: true };
  if (instance && stopping.has(id)) return { kind: "stopping", text: "Đang dừng…", disabled: true };
  if (instance) return { kind: "stop", text: "■ Dừng", tooltip: "Dừng game của tài khoản này", disabled: false };
  const max = maxInstances(state);
  if (list(state?.instances).length + inFlight.size >= max) {
    return { kind: "play", text: "▶ Vào game", disabled: true, tooltip: "Đã mở tối đa " + max + " game cùng lúc" };
  }
  if (state?.flashFound === false) {
    return { kind: "play", text: "▶ Vào game", disabled: true, tooltip: "Thiếu FlashPlayer.exe cạnh launcher" };
  }
  return { kind: "play", text: "▶ Vào game", disabled: false };
}

export function listModel(state, inFlight, stopping = new Set()) {
  const accounts = list(state?.accounts);
  const instances = list(state?.instances);
  const auto = record(state?.autoRunning);
  const saved = new Set(accounts.map((a) => a.id));

  let summary = null;
  if (instances.length > 0) {
    summary = {
      text: "Đang chạy " + instances.length + "/" + maxInstances(state) + " game",
      others: instances
        .filter((i) => !saved.has(i.id))
        .map((i) => ({
          id: i.id,
          name: i.id === GUEST ? "Khách (không tự đăng nhập)" : i.username || i.id,
          canStop: i.starting !== true,
          stopping: stopping.has(i.id),
        })),
    };
  }

  const rows = accounts.map((a) => {
    const instance = instances.find((i) => i.id === a.id);
    const autoName = typeof auto[a.id] === "string" ? auto[a.id] : null;
    const username = String(a.username ?? "");
    return {
      id: a.id,
      username,
      avatar: username.charAt(0).toUpperCase(),
      title: a.title ? String(a.title) : "",
      shared: a.kind === "shared",
      owned: a.kind === "owned",
      lastUsed: a.id === state?.lastUsedId,
      running: Boolean(instance),
      auto: autoName,
      active: Boolean(instance) || autoName !== null,
      lastUsedAt: Number(a.lastUsed) || 0,
      button: playButton(a.id, state, inFlight, instance, stopping),
    };
  });
  // Why the play buttons that cannot start are disabled (the same reason for all of them).
  const why = rows.find((r) => r.button.disabled && r.button.tooltip)?.button.tooltip ?? "";
  return { summary, rows, empty: rows.length === 0, why };
}

// The account whose password a failed play asks to re-enter: only an owned one.
export function reentryAccount(state, id) {
  const a = list(state?.accounts).find((x) => x.id === id);
  return a && a.kind === "owned" ? a : null;
}
