// The re-login box at the top of the assistant tab: switches automatic re-login
// on or off for the selected account, chooses the character and line to re-enter
// and whether to restart the interrupted assistant, and shows how it stands.
import "./relogin.css";
import { h } from "./dom.js";
import { t } from "./i18n.js";
import { DEFAULT_SETTING, applyRead, charOptions, lineOptions, statusLine } from "./relogin-model.js";
import { keepingFocus } from "./focus.js";

const fresh = (id) => ({
  id,
  setting: { ...DEFAULT_SETTING },
  chars: [],
  lines: [],
  supported: true,
  loading: false,
  read: false,
  saveError: "",
  view: null,
});

export function createReloginBox({ api, container }) {
  let box = fresh("");
  let visible = false;
  let print = "";
  let saving = Promise.resolve();

  async function read() {
    const id = box.id;
    box = { ...box, loading: true, read: true };
    render();
    const reply = await api.post("/api/relogin/get", { id });
    if (box.id !== id) return; // another account was selected meanwhile
    box = { ...applyRead(box, reply), loading: false };
    render();
  }

  // Saves run one after another, so the last change is the one stored.
  function save() {
    const id = box.id;
    const body = { id, ...box.setting };
    saving = saving.then(async () => {
      const reply = await api.post("/api/relogin/save", body);
      if (box.id !== id) return;
      box = { ...box, saveError: reply.ok ? "" : reply.error || "Không lưu được" };
      render();
      if (reply.ok && body.on && box.chars.length === 0) await read();
    });
  }

  function change(patch) {
    box = { ...box, setting: { ...box.setting, ...patch } };
    render();
    save();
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
      h("input", { type: "checkbox", checked: s.on, disabled: box.loading, onchange: (e) => change({ on: e.target.checked }) }),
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
    if (!box.id) {
      print = "";
      container.hidden = true;
      container.replaceChildren();
      return;
    }
    const p = JSON.stringify(box);
    // A select with the focus is left alone: rebuilding it would close it under the mouse.
    const focused = document.activeElement;
    if (p === print || (focused?.tagName === "SELECT" && container.contains(focused))) return;
    print = p;
    container.hidden = false;
    keepingFocus(container, () => container.replaceChildren(h("div", { class: "rl" }, build())));
  }

  return {
    // Every poll: the selected account of the assistant tab and whether the tab shows.
    draw(state, { id, shown }) {
      if ((id ?? "") !== box.id) box = fresh(id ?? "");
      visible = Boolean(shown);
      const view = state?.relogin?.[box.id];
      box = { ...box, view: view && typeof view === "object" ? view : null };
      if (visible && box.id && !box.read && !box.loading) read();
      render();
    },
    // For tests: the box as it stands.
    current: () => box,
  };
}

export const HINT =
  "Khi nhân vật bị văng hoặc máy chủ khởi động lại, launcher sẽ đóng game cũ, mở lại và vào đúng nhân vật, kênh đã chọn. Đóng cửa sổ game hoặc bỏ chọn ô này để dừng.";
