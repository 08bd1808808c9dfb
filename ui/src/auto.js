// The assistant tab: the service's assistants for one running character, one at a
// time or as a queue, with status, history and the panel's remembered choices.
import "./auto.css";
import { $, h } from "./dom.js";
import { t } from "./i18n.js";
import { createPrefs } from "./auto-prefs.js";
import { createBoard } from "./auto-board.js";
import { buildList } from "./auto-list.js";
import { buildHistory, buildPicks, buildPresetForm, buildPresets, buildQueue, buildStatus } from "./auto-panels.js";
import { keepingFocus } from "./focus.js";
import {
  DEFAULT_PRESET,
  STATUS_POLL_MS,
  allowedPicks,
  characterOption,
  characters,
  filterOptions,
  isRunning,
  loadPreset,
  mergeHistory,
  multiToggle,
  pickCharacter,
  queueItems,
  replyError,
  runButton,
  savePreset,
  searchSections,
  sectionsOf,
  statusKey,
  startQueues,
  statusOf,
  targetIds,
  targetSummary,
  togglePick,
  toggleSection,
} from "./auto-model.js";

export function createAutoTab({ api, refresh, tabs, onSelect, timers = globalThis }) {
  const prefs = createPrefs({ api });
  const S = {
    state: null,
    sel: "",
    picked: "", // the account the player picked; shown again whenever its game runs
    catalog: null,
    loading: false,
    loadError: "",
    status: null,
    queue: null,
    queuePrint: "",
    full: null, // the fetched full history
    runs: new Map(), // run id → { loading, reply, error }
    open: new Set(),
    openMulti: new Set(),
    optSearch: new Map(),
    busy: false,
    gen: 0, // moves with every command: a status read sent before one is stale
    polling: false,
    msg: "",
    closed: "", // the status box closed for this run
    search: "",
    chosen: [],
    targetsOpen: false,
    presetForm: false,
    presetName: DEFAULT_PRESET,
    confirmDel: "",
  };
  const board = createBoard({ api, refresh, prefs, select: (id) => showCharacter(id), after: () => pollStatus() });

  // ---- the skeleton: regions redrawn on their own ----
  const root = h("div", { class: "au" });
  const regions = {};
  const prints = {};
  for (const name of ["empty", "head", "msg", "status", "queue", "picks", "form", "presets", "tools", "list", "hist"]) {
    regions[name] = h("div", { class: "au-r au-r-" + name });
    root.append(regions[name]);
  }
  const searchBox = h("input", {
    type: "search",
    class: "au-search",
    placeholder: t("Tìm trợ thủ…"),
    "aria-label": t("Tìm trợ thủ…"),
    oninput: (ev) => {
      S.search = ev.target.value;
      render();
    },
  });
  const hideBox = h("input", { type: "checkbox", onchange: (ev) => changePrefs((p) => (p.hideLocked = ev.target.checked)) });
  regions.tools.append(searchBox, h("label", { class: "au-hide" }, hideBox, t("Ẩn việc chưa đủ VIP")));
  root.append(h("p", { class: "help au-help" }, t("Trợ thủ chạy trên máy chủ: tắt launcher vẫn chạy tiếp, đóng game thì dừng. Mỗi nhân vật chạy một trợ thủ một lúc.")));
  $("tab-auto").append(root);

  function region(name, data, build) {
    const p = JSON.stringify(data);
    if (prints[name] === p) return;
    prints[name] = p;
    keepingFocus(regions[name], () => regions[name].replaceChildren(...[build()].flat(Infinity).filter(Boolean)));
  }

  const P = () => prefs.get();
  const entries = () => (Array.isArray(S.catalog?.entries) ? S.catalog.entries : []);
  const picksOf = () => P().picks[S.sel] ?? [];
  const valuesOf = () => P().values[S.sel] ?? {};

  function changePrefs(fn) {
    prefs.change(fn);
    render();
  }

  // ---- requests ----

  // One request of the tab at a time; a reply for another character is dropped.
  async function request(fn) {
    if (S.busy || !S.sel) return;
    S.busy = true;
    S.msg = "";
    S.gen++;
    render();
    const sel = S.sel;
    try {
      await fn(() => sel === S.sel);
    } finally {
      S.gen++;
      S.busy = false;
      render();
    }
  }

  function takeStatus(status) {
    const was = isRunning(S.status);
    S.status = status;
    return was && !isRunning(status);
  }

  async function loadCatalog() {
    const sel = S.sel;
    if (!sel) return;
    S.loading = true;
    S.loadError = "";
    render();
    const reply = await api.post("/api/auto/catalog", { id: sel });
    if (sel !== S.sel) return;
    S.loading = false;
    if (reply.ok === false) S.loadError = replyError(reply);
    else {
      S.catalog = reply;
      S.status = statusOf(reply);
    }
    render();
  }

  async function pollStatus() {
    const sel = S.sel;
    if (!sel || S.polling) return;
    S.polling = true;
    const gen = S.gen;
    try {
      const reply = await api.post("/api/auto/status", { id: sel });
      if (sel !== S.sel || gen !== S.gen || reply.ok === false) return;
      if (takeStatus(statusOf(reply))) loadCatalog();
      render();
    } finally {
      S.polling = false;
    }
  }

  const startOne = (e) =>
    request(async (same) => {
      const params = queueItems([e.id], entries(), valuesOf())[0]?.params ?? {};
      const reply = await api.post("/api/auto/start", { id: S.sel, kind: e.id, params });
      if (!same()) return;
      if (reply.ok === false) S.msg = replyError(reply);
      else if (statusOf(reply)) S.status = statusOf(reply);
    }).then(afterCommand);

  const stopOne = () =>
    request(async (same) => {
      const reply = await api.post("/api/auto/stop", { id: S.sel });
      if (!same()) return;
      if (reply.ok === false) S.msg = replyError(reply);
      else if (statusOf(reply)) takeStatus(statusOf(reply));
    }).then(afterCommand);

  const queueCall = (path) =>
    request(async (same) => {
      const reply = await api.post(path, { id: S.sel });
      if (!same()) return;
      if (reply.ok === false) S.msg = replyError(reply);
      else S.queue = reply.queue ?? null;
    }).then(afterCommand);

  async function afterCommand() {
    await refresh();
    await pollStatus();
  }

  // Runs the picks as a queue for every target, one after another.
  const runPicks = () =>
    request(async (same) => {
      const items = queueItems(picksOf(), entries(), valuesOf());
      if (items.length === 0) return;
      const chars = characters(S.state);
      const ids = targetIds(S.chosen, chars, S.sel);
      const out = await startQueues(api, { ids, items, chars, selected: S.sel, tr: t });
      if (!same()) return;
      if (out.queue !== undefined) S.queue = out.queue;
      S.msg = out.message;
    }).then(afterCommand);

  const allRuns = () =>
    request(async (same) => {
      const reply = await api.post("/api/auto/history", { id: S.sel });
      if (!same()) return;
      if (reply.ok === false) S.msg = replyError(reply);
      else S.full = Array.isArray(reply.history) ? reply.history : [];
    });

  // A run's log is loaded once, the first time its row is opened.
  async function openRun(r) {
    const key = String(r.id);
    const known = S.runs.get(key);
    if (known && !(known.retry && !known.open)) {
      known.open = !known.open;
      return render();
    }
    const sel = S.sel;
    S.runs.set(key, { open: true, loading: true });
    render();
    const reply = await api.post("/api/auto/history", { id: sel, run: r.id });
    if (sel !== S.sel) return;
    // a failed load is tried again at the next opening
    if (reply.ok === false) S.runs.set(key, { open: S.runs.get(key)?.open ?? true, error: replyError(reply), retry: true });
    else S.runs.set(key, { open: S.runs.get(key)?.open ?? true, reply });
    render();
  }

  // ---- choices ----

  function select(id) {
    if (id === S.sel) return;
    Object.assign(S, { sel: id, catalog: null, loadError: "", loading: false, status: null, full: null, msg: "", closed: "", confirmDel: "", presetForm: false });
    S.runs = new Map();
    S.open = new Set();
    S.openMulti = new Set();
    S.queue = S.state?.autoQueues?.[id] ?? null;
    S.queuePrint = JSON.stringify(S.queue);
    onSelect?.(id);
    if (id) loadCatalog();
    render();
  }

  function choose(id) {
    S.picked = id;
    select(id);
  }

  function showCharacter(id) {
    choose(id);
    tabs.select("auto");
  }

  const on = {
    fold: (id) => changePrefs((p) => (p.collapsed = p.collapsed.includes(id) ? p.collapsed.filter((x) => x !== id) : [...p.collapsed, id].slice(-32))),
    pick: (kind) => !S.busy && changePrefs((p) => (p.picks[S.sel] = togglePick(picksOf(), kind))),
    pickSection: (s) => !S.busy && changePrefs((p) => (p.picks[S.sel] = toggleSection(picksOf(), s))),
    pin: (kind) => changePrefs((p) => (p.pins = p.pins.includes(kind) ? p.pins.filter((k) => k !== kind) : p.pins.length < 30 ? [...p.pins, kind] : p.pins)),
    openRow: (kind) => {
      if (S.open.has(kind)) S.open.delete(kind);
      else S.open.add(kind);
      render();
    },
    start: (e) => startOne(e),
    setValue: (kind, key, value) =>
      changePrefs((p) => {
        const acc = (p.values[S.sel] ??= {});
        (acc[kind] ??= {})[key] = value;
      }),
    toggleOption: (kind, param, option, onOff) => on.setValue(kind, param.key, multiToggle(param, valuesOf()[kind]?.[param.key] ?? "", option, onOff)),
    foldMulti: (id, open) => {
      if (open) S.openMulti.add(id);
      else S.openMulti.delete(id);
    },
    // Filters the shown options in place, so typing keeps the focus.
    searchOptions: (id, param, query, box) => {
      S.optSearch.set(id, query);
      const shown = new Set(filterOptions(param, query).map((o) => String(o.value)));
      for (const el of box.querySelectorAll(".au-opt")) el.hidden = !shown.has(el.dataset.value);
      for (const g of box.querySelectorAll(".au-ogroup")) g.hidden = !g.querySelector(".au-opt:not([hidden])");
      box.querySelector(".au-none").hidden = shown.size > 0;
    },
  };

  const panelOn = {
    stop: stopOne,
    close: () => {
      S.closed = statusKey(S.status);
      render();
    },
    toggleLog: () => changePrefs((p) => (p.logOpen = !p.logOpen)),
    skip: () => queueCall("/api/auto/queue/skip"),
    cancel: () => queueCall("/api/auto/queue/cancel"),
    clear: () => queueCall("/api/auto/queue/clear"),
    run: runPicks,
    unpick: () => !S.busy && changePrefs((p) => delete p.picks[S.sel]),
    openPreset: () => {
      S.presetForm = true;
      S.presetName = t(DEFAULT_PRESET);
      render();
      regions.form.querySelector("input")?.select();
    },
    closePreset: () => {
      S.presetForm = false;
      render();
    },
    presetName: (v) => (S.presetName = v),
    savePreset: (input) => {
      const kinds = allowedPicks(picksOf(), entries()).map((e) => e.id);
      const out = savePreset(P().presets, S.presetName, kinds);
      if (out.refocus) return input.focus();
      S.presetForm = false;
      if (out.error) S.msg = out.error;
      else changePrefs((p) => (p.presets = out.presets));
      render();
    },
    loadPreset: (preset) => loadPresetPicks(preset),
    runPreset: (preset) => loadPresetPicks(preset) && runPicks(),
    deletePreset: (preset) => {
      if (S.confirmDel !== preset.name) {
        S.confirmDel = preset.name;
        return render();
      }
      S.confirmDel = "";
      changePrefs((p) => (p.presets = p.presets.filter((x) => x.name !== preset.name)));
    },
    foldTargets: (open) => (S.targetsOpen = open),
    chooseAll: (onOff) => {
      S.chosen = onOff ? "all" : [];
      render();
    },
    choose: (id, onOff) => {
      const cur = S.chosen === "all" ? [] : S.chosen.filter((x) => x !== id);
      S.chosen = onOff ? [...cur, id] : cur;
      render();
    },
    foldHistory: () => changePrefs((p) => (p.histClosed = !p.histClosed)),
    openRun: (r) => openRun(r),
    allRuns,
  };

  function loadPresetPicks(preset) {
    if (S.busy) return false;
    const out = loadPreset(preset, entries());
    if (out.error) {
      S.msg = out.error;
      render();
      return false;
    }
    S.msg = "";
    changePrefs((p) => (p.picks[S.sel] = out.kinds));
    return true;
  }

  // ---- drawing ----

  function render() {
    const chars = characters(S.state);
    const none = chars.length === 0;
    region("empty", none, () =>
      none
        ? h(
            "div",
            { class: "au-none-running" },
            h("p", {}, t("Chưa có game nào đang chạy từ launcher.")),
            h("p", { class: "muted" }, t("Vào game bằng"), " ", h("b", {}, t("▶ Vào game")), " ", t("ở tab Tài khoản (có tự đăng nhập) rồi quay lại đây.")),
          )
        : null,
    );
    root.classList.toggle("no-game", none);
    const c = S.catalog;
    const ready = !none && c !== null;

    region("head", [chars, S.sel, c && [c.name, c.level, c.vip], S.loading, S.loadError, none], () =>
      none
        ? null
        : [
            h(
              "div",
              { class: "au-charbar" },
              h(
                "select",
                { class: "au-char", "aria-label": t("Nhân vật"), disabled: chars.length === 0, onchange: (ev) => choose(ev.target.value) },
                chars.map((x) => h("option", { value: x.id, selected: x.id === S.sel }, characterOption(x))),
              ),
              c ? h("span", { class: "au-charline" }, String(c.name ?? "") + " · Lv" + String(c.level ?? "") + " · VIP " + String(c.vip ?? 0)) : null,
            ),
            c
              ? null
              : S.loadError
                ? h("div", { class: "au-loaderr" }, h("span", {}, t(S.loadError)), h("button", { type: "button", class: "btn btn-small", onclick: loadCatalog }, t("Thử lại")))
                : h("p", { class: "au-loading" }, t(S.loading ? "Đang tải danh sách trợ thủ…" : "Đang kết nối máy chủ…")),
          ],
    );
    region("msg", S.msg, () => (S.msg ? h("p", { class: "au-msg", role: "alert" }, t(S.msg)) : null));

    const s = S.status;
    const showStatus = !none && s && (isRunning(s) || statusKey(s) !== S.closed);
    region("status", [showStatus && s, P().logOpen, S.busy], () => (showStatus ? buildStatus(s, { logOpen: P().logOpen, busy: S.busy }, panelOn) : null));
    region("queue", [!none && S.queue, S.busy], () => (none ? null : buildQueue(S.queue, { busy: S.busy }, panelOn)));

    const picks = picksOf();
    const picked = ready ? allowedPicks(picks, entries()) : [];
    const targets = targetIds(S.chosen, chars, S.sel);
    const pv = {
      picks,
      picked,
      entries: entries(),
      chars,
      busy: S.busy,
      chosen: S.chosen,
      targetsOpen: S.targetsOpen,
      targetSummary: targetSummary(S.chosen, chars, S.sel),
      run: runButton({ count: picked.length, targets, busy: S.busy, state: S.state }),
    };
    region("picks", [ready, pv.picks, pv.picked.map((e) => e.id), chars, S.chosen, pv.run, pv.targetSummary, S.busy], () => (ready ? buildPicks(pv, panelOn) : null));
    region("form", [ready && S.presetForm], () => (ready && S.presetForm ? buildPresetForm({ presetName: S.presetName }, panelOn) : null));
    region("presets", [ready, P().presets, S.confirmDel, S.busy], () => (ready ? buildPresets({ presets: P().presets, confirmDel: S.confirmDel, busy: S.busy }, panelOn) : null));

    regions.tools.hidden = !ready;
    hideBox.checked = P().hideLocked;
    const all = sectionsOf(entries(), P().pins, { hideLocked: P().hideLocked });
    const found = searchSections(all, S.search);
    const lv = {
      sections: found.sections,
      none: found.none,
      search: S.search.trim(),
      picks,
      pins: P().pins,
      values: valuesOf(),
      status: S.status,
      queue: S.queue,
      busy: S.busy,
      open: S.open,
      openMulti: S.openMulti,
      optSearch: S.optSearch,
      collapsed: P().collapsed,
    };
    region(
      "list",
      [ready, found.sections.map((x) => [x.id, x.entries]), lv.none, lv.search, picks, lv.pins, lv.values, s && [s.kind, s.state], S.queue, S.busy, [...S.open], lv.collapsed],
      () => (ready ? buildList(lv, on) : null),
    );

    const history = mergeHistory(s?.history, S.full);
    const total = Number(s?.historyTotal) || 0;
    const hv = { history, historyTotal: total, histClosed: P().histClosed, runs: S.runs, busy: S.busy };
    region("hist", [ready && history.length > 0, history, total, hv.histClosed, [...S.runs], S.busy], () =>
      ready && history.length > 0 ? buildHistory(hv, panelOn) : null,
    );
  }

  function draw(state) {
    if (!state) return;
    S.state = state;
    const sel = pickCharacter(characters(state), S.sel, S.picked);
    if (sel !== S.sel) select(sel);
    const q = state.autoQueues?.[S.sel] ?? null;
    const p = JSON.stringify(q);
    if (p !== S.queuePrint) {
      S.queuePrint = p;
      S.queue = q;
      pollStatus();
    }
    render();
    board.draw(state);
  }

  // Entering the tab shows it fresh at once.
  function enter() {
    if (!S.sel) return;
    if (!S.catalog && !S.loading) loadCatalog();
    else pollStatus();
  }

  timers.setInterval(() => {
    if (tabs.current() !== "auto" || !S.sel || document.hidden) return;
    if (isRunning(S.status) || S.queue?.active === true) pollStatus();
  }, STATUS_POLL_MS);

  prefs.load().then(() => {
    prints.list = prints.presets = ""; // stored choices arrived: draw with them
    render();
    board.draw(S.state);
  });

  return { draw, enter, selected: () => S.sel, show: showCharacter };
}
