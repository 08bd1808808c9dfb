// The assistant as the demonstration page plays it: a small catalogue, runs that
// advance with the clock, a queue driver and a history, per sample character.
import { ExactInteger } from "./exactjson.js";

const RUN_SECONDS = 90;

const pets = [
  ["1", "Cáo lửa", "Rừng Sương"],
  ["2", "Thỏ ngọc", "Rừng Sương"],
  ["3", "Rồng nước", "Hồ Đá"],
  ["4", "Rùa đá", "Hồ Đá"],
  ["5", "Hạc trắng", "Núi Mây"],
].map(([value, label, group]) => ({ value, label, group }));

const entry = (id, name, desc, minVip = 0, params = []) => ({ id, name, desc, minVip, params });
const ENTRIES = [
  entry("quests", "Nhiệm vụ chính", "Làm nhiệm vụ cốt truyện đến hết."),
  entry("callboard", "Bảng truy nã", "Nhận và trả nhiệm vụ bảng truy nã.", 0, [
    { key: "stars", label: "Chỉ nhận nhiệm vụ", type: "select", default: "4", options: [{ value: "3", label: "3 sao trở lên" }, { value: "4", label: "4 sao trở lên" }, { value: "5", label: "5 sao" }] },
  ]),
  entry("guild_loop", "Nhiệm vụ bang", "Vòng nhiệm vụ bang hội mỗi ngày.", 1),
  entry("chores", "Việc hằng ngày", "Nhận quà, điểm danh và làm các việc lặt vặt.", 0, [{ key: "gift", label: "Nhận quà online", type: "bool", default: "1" }]),
  entry("bi_canh", "Bí cảnh", "Đi hết các tầng bí cảnh.", 1),
  entry("boss_line", "Săn boss theo line", "Đi các line tìm boss.", 3, [
    { key: "lines", label: "Line", type: "select", multi: true, default: "all", options: [1, 2, 3, 4].map((n) => ({ value: String(n), label: "Line " + n })) },
  ]),
  entry("treasure", "Kho báu", "Đào kho báu theo bản đồ."),
  entry("sweep", "Quét phụ bản", "Quét nhanh các phụ bản đã qua.", 2),
  entry("quiz", "Đố vui", "Trả lời câu đố sự kiện."),
  entry("fishing", "Câu cá", "Câu cá ở hồ gần nhất."),
  entry("catch_pet", "Bắt pet", "Đi bắt các pet đã chọn.", 0, [
    { key: "pets", label: "Pet cần bắt", type: "select", multi: true, default: "", options: pets },
    { key: "reset", label: "Làm mới bản đồ", type: "select", multi: true, default: "", options: [{ value: "map", label: "Khi hết pet" }] },
  ]),
  entry("lucky_wheel", "Vòng quay may mắn", "Quay hết lượt miễn phí."),
];

const STATS = { quests: "quests", callboard: "quests", chores: "claimed", treasure: "digs", fishing: "caught", catch_pet: "caught", boss_line: "kills" };

export function createAutoDemo(state, now = () => Math.floor(Date.now() / 1000)) {
  const chars = { "owned:hoanglong": { name: "LongVũ", level: 52, vip: 2 }, "shared:minhthu": { name: "ThuMinh", level: 37, vip: 0 } };
  const runs = new Map(); // id → the current or last run
  const history = new Map(); // id → runs, newest first
  const logsOf = new Map(); // run id → its log lines
  let nextRun = 9007199254740993n; // ids beyond 2^53, as the service has them
  const runId = () => new ExactInteger(String(nextRun++));

  const t0 = now();
  history.set("owned:hoanglong", [
    { id: runId(), kind: "chores", name: "Việc hằng ngày", state: "done", startedAt: t0 - 4000, endedAt: t0 - 3500, text: "Đã xong", stats: { claimed: 4 }, lines: 18 },
    { id: runId(), kind: "treasure", name: "Kho báu", state: "error", startedAt: t0 - 2900, endedAt: t0 - 2500, text: "Túi đồ đã đầy", stats: { digs: 7 }, lines: 0 },
  ]);
  history.set("shared:minhthu", []);
  state.autoQueues = {};

  const known = (id) => Object.hasOwn(chars, id);
  const byKind = (kind) => ENTRIES.find((e) => e.id === kind);

  function start(id, kind, startedAt = now()) {
    const e = byKind(kind);
    const run = { id: runId(), kind, name: e.name, state: "running", startedAt, logs: [{ t: startedAt, text: "Bắt đầu " + e.name }], stats: {}, error: "" };
    runs.set(id, run);
    logsOf.set(String(run.id), run.logs);
    return run;
  }

  function end(id, run, how, text) {
    run.state = how;
    run.endedAt = now();
    run.logs.push({ t: run.endedAt, text });
    history.get(id).unshift({ id: run.id, kind: run.kind, name: run.name, state: how, startedAt: run.startedAt, endedAt: run.endedAt, text, stats: run.stats, lines: run.logs.length });
  }

  // Moves every run on to the present and drives the queues.
  function tick() {
    const at = now();
    for (const [id, run] of runs) {
      if (run.state !== "running") continue;
      const age = at - run.startedAt;
      const stat = STATS[run.kind] ?? "finished";
      run.stats = { [stat]: Math.floor(age / 5) };
      run.step = age < RUN_SECONDS / 2 ? "Đang đi tới " + (run.kind === "fishing" ? "hồ câu" : "Rừng Sương") : "Đang làm lượt " + (Math.floor(age / 5) + 1);
      const lines = Math.floor(age / 8);
      while (run.logs.length <= lines) run.logs.push({ t: run.startedAt + run.logs.length * 8, text: "Xong lượt " + run.logs.length });
      if (age >= RUN_SECONDS) end(id, run, "done", "Đã xong");
    }
    for (const [id, q] of Object.entries(state.autoQueues)) {
      if (!q.active) continue;
      const item = q.items[q.current];
      const run = runs.get(id);
      if (item.state === "running" && run && run.state !== "running") {
        item.state = run.state === "done" ? "done" : run.state === "error" ? "error" : "skipped";
        advance(q);
      }
      const next = q.items[q.current];
      if (q.active && next.state === "pending" && runs.get(id)?.state !== "running") {
        next.state = "running";
        next.startedAt = start(id, next.kind).startedAt;
      }
    }
    state.autoRunning = {};
    state.autoSteps = {};
    state.autoChars = {};
    for (const id of Object.keys(chars)) {
      if (!state.instances.some((i) => i.id === id)) continue;
      state.autoChars[id] = chars[id].name;
      const run = runs.get(id);
      if (run?.state === "running") {
        state.autoRunning[id] = run.name;
        if (run.step) state.autoSteps[id] = run.step;
      }
    }
    for (const [id, q] of Object.entries(state.autoQueues)) {
      if (q.active && !state.instances.some((i) => i.id === id)) cancel(q, "Game đã đóng, hàng đợi dừng");
    }
  }

  function advance(q) {
    if (q.current + 1 < q.items.length) q.current++;
    else {
      q.active = false;
      q.note = "Đã chạy xong hàng đợi";
    }
  }

  function cancel(q, note) {
    q.active = false;
    q.note = note;
    for (let i = q.current; i < q.items.length; i++) {
      if (q.items[i].state === "pending") q.items[i].state = "cancelled";
      if (q.items[i].state === "running") q.items[i].state = "stopped";
    }
  }

  function statusReply(id) {
    const run = runs.get(id);
    const recent = history.get(id) ?? [];
    const status = run
      ? { kind: run.kind, name: run.name, state: run.state, step: run.step ?? "", startedAt: run.startedAt, stats: run.stats, logs: run.logs, error: run.error, history: recent.slice(0, 5), historyTotal: recent.length }
      : { kind: "", name: "", state: "", step: "", startedAt: 0, stats: {}, logs: [], error: "", history: recent.slice(0, 5), historyTotal: recent.length };
    return { ok: true, char: chars[id].name, status: run || recent.length ? status : undefined };
  }

  const notInGame = { ok: false, error: "Tài khoản này chưa vào game từ launcher (hoặc vào không tự đăng nhập), hãy mở game bằng nút ▶ Vào game trước" };
  const guard = (fn) => (b) => {
    if (!known(b.id) || !state.instances.some((i) => i.id === b.id)) return notInGame;
    tick();
    return fn(b);
  };
  const queueReply = (id) => (state.autoQueues[id] ? { ok: true, queue: state.autoQueues[id] } : { ok: true });

  const handlers = {
    "/api/auto/catalog": guard((b) => {
      const c = chars[b.id];
      return { ...statusReply(b.id), vip: c.vip, name: c.name, level: c.level, entries: ENTRIES.map((e) => ({ ...e, allowed: e.minVip <= c.vip })) };
    }),
    "/api/auto/status": guard((b) => statusReply(b.id)),
    "/api/auto/start": guard((b) => {
      if (runs.get(b.id)?.state === "running") return { ok: false, error: "Nhân vật đang chạy một trợ thủ khác" };
      if (!byKind(b.kind)) return { ok: false, error: "Trợ thủ không hợp lệ" };
      start(b.id, b.kind);
      return statusReply(b.id);
    }),
    "/api/auto/stop": guard((b) => {
      const q = state.autoQueues[b.id];
      if (q?.active) cancel(q, "Đã dừng trợ thủ, hàng đợi dừng theo");
      const run = runs.get(b.id);
      if (run?.state === "running") end(b.id, run, "stopped", "Đã dừng");
      tick();
      return statusReply(b.id);
    }),
    "/api/auto/history": guard((b) => {
      const all = history.get(b.id);
      if (b.run === undefined) return { ok: true, history: all };
      const logs = logsOf.get(String(b.run)) ?? [];
      return { ok: true, logs: logs.slice(-50), dropped: Math.max(0, logs.length - 50) };
    }),
    "/api/auto/queue/start": guard((b) => {
      const items = Array.isArray(b.items) ? b.items : [];
      if (items.length === 0) return { ok: false, error: "Chưa chọn trợ thủ nào" };
      if (items.length > 30) return { ok: false, error: "Chỉ xếp được tối đa 30 trợ thủ một lần" };
      if (state.autoQueues[b.id]?.active) return { ok: false, error: "Tài khoản này đang có hàng đợi trợ thủ, hãy huỷ hàng đợi trước" };
      const q = { items: items.map((i) => ({ kind: i.kind, name: i.name || i.kind, state: "pending" })), current: 0, active: true };
      state.autoQueues[b.id] = q;
      if (runs.get(b.id)?.state === "running") {
        q.waiting = true;
        q.items[0].note = "Chờ trợ thủ đang chạy dừng";
      }
      tick();
      return queueReply(b.id);
    }),
    "/api/auto/queue/skip": guard((b) => {
      const q = state.autoQueues[b.id];
      if (!q?.active) return { ok: false, error: "Không có hàng đợi trợ thủ" };
      const run = runs.get(b.id);
      if (q.items[q.current].state === "running" && run?.state === "running") end(b.id, run, "stopped", "Đã bỏ qua");
      else {
        q.items[q.current].state = "skipped";
        advance(q);
      }
      tick();
      return queueReply(b.id);
    }),
    "/api/auto/queue/cancel": (b) => {
      const q = state.autoQueues[b.id];
      if (q?.active) {
        const run = runs.get(b.id);
        if (q.items[q.current].state === "running" && run?.state === "running") end(b.id, run, "stopped", "Đã dừng");
        cancel(q, "Đã huỷ hàng đợi");
      }
      return queueReply(b.id);
    },
    "/api/auto/queue/clear": (b) => {
      if (state.autoQueues[b.id] && !state.autoQueues[b.id].active) delete state.autoQueues[b.id];
      return queueReply(b.id);
    },
  };

  // A queue already on its way, so that the demo shows one from the start.
  state.autoQueues["owned:hoanglong"] = {
    items: [
      { kind: "quests", name: "Nhiệm vụ chính", state: "pending" },
      { kind: "chores", name: "Việc hằng ngày", state: "pending" },
    ],
    current: 0,
    active: true,
  };
  tick();

  return { handlers, tick };
}
