// What the auto-click tab shows, from the polled state, the add requests in
// flight and the sequences the last replies returned.

export const MAX_POINTS = 30;
export const WAITS = [100, 200, 300, 500, 1000, 2000, 3000, 5000, 10000, 30000, 60000];
export const LOOPS = [0, 1, 3, 5, 10, 20, 50, 100];

const list = (v) => (Array.isArray(v) ? v : []);
const record = (v) => (v && typeof v === "object" && !Array.isArray(v) ? v : {});
const int = (v, d) => (Number.isInteger(v) ? v : d);

export const EMPTY_VIEW = Object.freeze({
  running: false,
  picking: false,
  steps: [],
  loops: 0,
  step: -1,
  loop: 0,
  clicks: 0,
});

// The choices of a select: the fixed list, plus the current value when it is
// not one of them, in ascending order.
export function withCurrent(choices, current) {
  const out = [...choices];
  if (Number.isInteger(current) && !out.includes(current)) out.push(current);
  return out.sort((a, b) => a - b);
}

// 500 -> "0,5 giây", 2000 -> "2 giây".
export function waitLabel(ms) {
  return String(ms / 1000).replace(".", ",") + " giây";
}

export function loopLabel(n) {
  return n === 0 ? "lặp mãi" : n + " lần";
}

export function pointLabel(p) {
  return Math.round(p.x * 100) + "% ngang, " + Math.round(p.y * 100) + "% dọc";
}

// Guest "Khách"; else the saved username, the instance's, or the id; a window
// title that differs goes first with the name in parentheses.
export function rowName(instance, accounts) {
  if (instance.id === "guest") return "Khách";
  const acc = list(accounts).find((a) => a.id === instance.id);
  const name = acc?.username || instance.username || instance.id;
  const title = acc?.title ?? "";
  return title && title !== name ? title + " (" + name + ")" : name;
}

function viewOf(raw) {
  const v = record(raw);
  return {
    running: v.running === true,
    picking: v.picking === true,
    steps: list(v.steps).map((s) => ({ x: Number(s?.x) || 0, y: Number(s?.y) || 0, waitMs: int(s?.waitMs, 1000) })),
    loops: int(v.loops, 0),
    step: int(v.step, -1),
    loop: int(v.loop, 0),
    clicks: int(v.clicks, 0),
  };
}

function headerTag(starting, picking, v) {
  if (starting) return "Đang mở game…";
  if (picking) return "Hãy click vào chỗ cần thêm trong cửa sổ game (Esc: huỷ)";
  if (!v.running) return "";
  if (v.step >= 0 && v.steps.length > 0) {
    let text = "Đang click điểm " + (v.step + 1) + "/" + v.steps.length + " · vòng " + (v.loop + 1);
    if (v.loops > 0) text += "/" + v.loops;
    return text;
  }
  return "Đang click";
}

// One row per running instance (guest and starting ones included).
// `views`: the state's autoClick with the replies' sequences applied.
export function clickRows(state, views, pending) {
  return list(state?.instances).map((inst) => {
    const v = viewOf(record(views)[inst.id] ?? EMPTY_VIEW);
    const starting = inst.starting === true;
    const picking = v.picking || pending.has(inst.id);
    const n = v.steps.length;
    const locked = starting || v.running;
    return {
      id: inst.id,
      name: rowName(inst, state?.accounts),
      tag: headerTag(starting, picking, v),
      clicks: v.clicks > 0 ? v.clicks + " lần" : "",
      points: v.steps.map((p, i) => ({
        label: pointLabel(p),
        waitMs: p.waitMs,
        waits: withCurrent(WAITS, p.waitMs),
        upDisabled: locked || i === 0,
        downDisabled: locked || i === n - 1,
        editDisabled: locked,
        current: v.running && v.step === i,
      })),
      loops: v.loops,
      loopChoices: withCurrent(LOOPS, v.loops),
      addDisabled: locked || picking || n >= MAX_POINTS,
      full: n >= MAX_POINTS,
      loopsDisabled: starting,
      clearDisabled: starting || n === 0,
      run: v.running
        ? { action: "stop", text: "■ Dừng", disabled: false }
        : { action: "start", text: "▶ Bắt đầu", disabled: starting || n === 0 || picking },
    };
  });
}

// Everything the tab draws except the click counters, which update in place.
export function clickPrint(state, views, pending, error) {
  return JSON.stringify([
    list(state?.instances).map((i) => [i.id, i.starting === true, rowName(i, state?.accounts)]),
    Object.entries(record(views))
      .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))
      .map(([id, raw]) => {
        const v = viewOf(raw);
        return [id, v.running, v.picking, v.steps, v.loops, v.step, v.loop];
      }),
    [...pending].sort(),
    error,
  ]);
}

// A reply that carries a sequence replaces the local view's points and loops.
export function applyReply(views, id, reply) {
  if (!reply?.ok || !Array.isArray(reply.steps)) return views;
  const v = { ...EMPTY_VIEW, ...record(record(views)[id]) };
  return { ...record(views), [id]: { ...v, steps: reply.steps, loops: int(reply.loops, v.loops) } };
}
