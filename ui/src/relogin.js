// The re-login box at the top of the assistant tab: switches automatic re-login
// on or off for the selected account, chooses the character and line to re-enter
// and whether to restart the interrupted assistant, and shows how it stands.
import "./relogin.css";
import { h } from "./dom.js";
import { t } from "./i18n.js";
import {
  DEFAULT_SETTING,
  applyRead,
  charOptions,
  lineOptions,
  statusLine,
  storedAsSent,
  storedSetting,
  waitingAccounts,
} from "./relogin-model.js";
import { keepingFocus } from "./focus.js";

const fresh = (id) => ({
  id,
  setting: { ...DEFAULT_SETTING },
  chars: [],
  lines: [],
  supported: true,
  loading: false,
  read: false, // a read is running or has succeeded
  ready: false, // a read has succeeded: until then the stored setting is unknown and nothing is saved
  retryAt: 0,
  saveError: "",
  view: null,
});

// A failed read is tried again after this long.
export const READ_RETRY_MS = 3000;

export function createReloginBox({ api, container, now = () => Date.now() }) {
  let box = fresh("");
  let visible = false;
  let print = "";
  let saving = Promise.resolve();
  let changes = 0; // moves with every change of the player: a reply older than the last one is stale
  let waiting = []; // accounts with a pending or failed relaunch and no game
  const others = new Map(); // id → { busy, error } of their switches

  async function read() {
    const id = box.id;
    const at = changes;
    box = { ...box, loading: true, read: true };
    render();
    const reply = await api.post("/api/relogin/get", { id });
    if (box.id !== id) return; // another account was selected meanwhile
    const ok = reply?.ok === true;
    const got = applyRead(box, reply);
    box = {
      ...got,
      setting: at === changes ? got.setting : box.setting, // the player's newer choice stays
      loading: false,
      read: ok,
      ready: box.ready || ok,
      retryAt: ok ? 0 : now() + READ_RETRY_MS,
    };
    render();
  }

  // Saves run one after another, so the last change is the one stored.
  function save() {
    const id = box.id;
    const body = { id, ...box.setting };
    const at = changes;
    saving = saving.then(async () => {
      const reply = await api.post("/api/relogin/save", body);
      if (box.id !== id) return;
      let saveError = reply.ok ? "" : reply.error || "Không lưu được";
      let setting = box.setting;
      // The box shows what was stored, unless the player has changed it again since.
      if (reply.ok && at === changes && reply.setting) {
        setting = storedSetting(reply.setting);
        if (!storedAsSent(body, setting)) saveError = "Không lưu được";
      }
      box = { ...box, setting, saveError };
      render();
      if (reply.ok && setting.on && box.chars.length === 0) await read();
    });
  }

  function change(patch) {
    changes++;
    box = { ...box, setting: { ...box.setting, ...patch } };
    render();
    save();
  }

  // The switch of an account without a game: its stored setting is read first so that only `on` changes.
  async function switchOther(id, on) {
    if (others.get(id)?.busy) return;
    others.set(id, { busy: true, error: "" });
    render();
    let error = "";
    const got = await api.post("/api/relogin/get", { id });
    if (got?.ok !== true) error = got?.error || "Không lưu được";
    else {
      const reply = await api.post("/api/relogin/save", { id, ...storedSetting(got.setting), on });
      if (reply?.ok !== true) error = reply?.error || "Không lưu được";
    }
    others.set(id, { busy: false, error });
    render();
  }

  function buildWaiting() {
    return h("div", { class: "rl-waiting" },
      h("p", { class: "rl-waiting-head" }, t("Đang chờ vào lại (game đã đóng):")),
      waiting.map((w) => {
        const state = others.get(w.id) ?? {};
        const status = statusLine({ setting: { on: true }, view: w.view, supported: true, saveError: state.error ?? "" }, t);
        return h("div", { class: "rl-other", dataset: { id: w.id } },
          h("label", { class: "rl-main" },
            h("input", { type: "checkbox", checked: w.view.on === true, disabled: state.busy === true, onchange: (e) => switchOther(w.id, e.target.checked) }),
            w.name,
          ),
          status ? h("p", { class: "rl-status" + (status.tone ? " rl-" + status.tone : "") }, status.text) : null,
        );
      }),
    );
  }

  function select(opts, value, onchange) {
    return h(
      "select",
      { class: "rl-select", onchange: (e) => onchange(Number(e.target.value)) },
      opts.map((o) => h("option", { value: o.value, selected: o.value === String(value) }, o.label)),
    );
  }

  function build() {
    const s = box.setting;
    const status = statusLine(box, t);
    const main = h("label", { class: "rl-main" },
      h("input", { type: "checkbox", checked: s.on, disabled: box.loading || !box.ready, onchange: (e) => change({ on: e.target.checked }) }),
      t("🔁 Tự đăng nhập lại khi mất kết nối"),
    );
    const parts = [main];
    if (s.on) {
      parts.push(
        h("div", { class: "rl-row" },
          h("label", { class: "rl-field" }, h("span", {}, t("Nhân vật")), select(charOptions(box.chars, s.charId, t), s.charId, (v) => change({ charId: v }))),
          h("label", { class: "rl-field" }, h("span", {}, t("Kênh")), select(lineOptions(box.lines, s.lineId, t), s.lineId, (v) => change({ lineId: v }))),
          h("label", { class: "rl-resume" },
            h("input", { type: "checkbox", checked: s.resume, onchange: (e) => change({ resume: e.target.checked }) }),
            t("Chạy lại trợ thủ đang dở"),
          ),
        ),
        h("p", { class: "rl-hint" }, t(HINT)),
      );
    }
    if (status) parts.push(h("p", { class: "rl-status" + (status.tone ? " rl-" + status.tone : "") }, status.text));
    return parts;
  }

  function render() {
    if (!container) return;
    if (!box.id && waiting.length === 0) {
      print = "";
      container.hidden = true;
      container.replaceChildren();
      return;
    }
    const p = JSON.stringify([box, waiting, [...others]]);
    // A select with the focus is left alone: rebuilding it would close it under the mouse.
    const focused = document.activeElement;
    if (p === print || (focused?.tagName === "SELECT" && container.contains(focused))) return;
    print = p;
    container.hidden = false;
    keepingFocus(container, () =>
      container.replaceChildren(
        ...[box.id ? h("div", { class: "rl" }, build()) : null, waiting.length ? h("div", { class: "rl" }, buildWaiting()) : null].filter(Boolean),
      ),
    );
  }

  return {
    // Every poll: the selected account of the assistant tab and whether the tab shows.
    draw(state, { id, shown }) {
      if ((id ?? "") !== box.id) box = fresh(id ?? "");
      visible = Boolean(shown);
      const view = state?.relogin?.[box.id];
      box = { ...box, view: view && typeof view === "object" ? view : null };
      waiting = waitingAccounts(state, box.id);
      if (visible && box.id && !box.read && !box.loading && now() >= box.retryAt) read();
      render();
    },
    // For tests: the box as it stands.
    current: () => box,
  };
}

export const HINT =
  "Khi nhân vật bị văng hoặc máy chủ khởi động lại, launcher sẽ đóng game cũ, mở lại và vào đúng nhân vật, kênh đã chọn. Đóng cửa sổ game hoặc bỏ chọn ô này để dừng.";
