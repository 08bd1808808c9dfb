// The accounts tab: saved accounts with their games, and the dialogs that change them.
import { $, h, setText } from "./dom.js";
import { listModel, listPrint, reentryAccount } from "./accounts-model.js";
import { createAccountDialogs } from "./account-dialogs.js";
import { gameText } from "./i18n.js";
import { relativeTime } from "./time.js";
import { keyedRows, placeChildren, rebuiltRow } from "./keyed.js";
import { keepingFocus } from "./focus.js";

const WHY_ID = "acc-why";

function setAttr(el, name, value) {
  if (value === null) el.removeAttribute(name);
  else if (el.getAttribute(name) !== value) el.setAttribute(name, value);
}

const nowSec = () => Math.floor(Date.now() / 1000);

export function createAccountsTab({ api, modal, refresh, tabs, playColumn, locale }) {
  const inFlight = new Set();
  const stopping = new Set();
  const dialogs = createAccountDialogs({ api, modal, refresh, locale });
  let state = null;
  let print = "";
  let acted = ""; // the last highlight the tab acted on
  let pulse = false;

  const list = $("acc-list");
  const account = (id) => (state?.accounts ?? []).find((a) => a.id === id);

  // Re-entry of a password that the service no longer takes; only owners can do that.
  function reentry(id, error) {
    const a = reentryAccount(state, id);
    if (!a) return;
    tabs.select("accounts");
    dialogs.openEdit(a, { reentry: true, error });
  }

  async function play(id) {
    if (inFlight.has(id)) return;
    inFlight.add(id);
    playColumn.hideError();
    draw(state);
    await refresh();
    const reply = await api.post("/api/play", { id, noLogin: false });
    inFlight.delete(id);
    if (!reply.ok) playColumn.showError(reply, "Không vào được game");
    draw(state);
    await refresh();
    if (reply.relogin && reply.id) reentry(reply.id, reply.error);
  }

  // The button shows the stop as sent until the launcher answers (a game may take seconds to end).
  async function stop(id) {
    if (stopping.has(id)) return;
    stopping.add(id);
    draw(state);
    const reply = await api.post("/api/stop", { id });
    stopping.delete(id);
    if (!reply.ok) playColumn.showError(reply, "Không dừng được game");
    draw(state);
    await refresh();
  }

  function tag(text, cls, title) {
    return h("span", { class: "tag " + cls, title }, text);
  }

  function summaryRow(s) {
    return h(
      "li",
      { class: "acc-summary" },
      h("div", { class: "acc-summary-head" }, h("span", { class: "pulse-dot", "aria-hidden": "true" }), h("span", {}, gameText(s.text))),
      s.others.map((o) =>
        h(
          "div",
          { class: "acc-other", dataset: { id: o.id } },
          h("span", { class: "acc-other-name" }, gameText(o.name)),
          o.canStop
            ? h(
                "button",
                // aria-disabled while stopping: the button keeps the keyboard focus
                { type: "button", class: "btn btn-small btn-stop", "aria-disabled": o.stopping ? "true" : null, onclick: () => o.stopping || stop(o.id) },
                gameText(o.stopping ? "Đang dừng…" : "■ Dừng"),
              )
            : null,
        ),
      ),
    );
  }

  function emptyRow() {
    return h(
      "li",
      { class: "acc-empty" },
      h("div", {}, "Chưa lưu tài khoản nào."),
      h("div", { class: "muted" }, h("span", {}, "Bấm"), " ", h("b", {}, "＋ Thêm"), " ", h("span", {}, "để đăng nhập nhanh, hoặc dán link chia sẻ của bạn bè.")),
    );
  }

  // One account's row. Its controls live as long as the account is listed and are updated in
  // place, so a player moving through the list by keyboard keeps the focus across polls.
  function accountRow(id) {
    let r = null;
    const iconButton = (act, icon, label, cls, open) =>
      h("button", { type: "button", class: "icon-btn" + cls, title: label, "aria-label": label, dataset: { act }, onclick: () => account(id) && open(account(id)) }, icon);
    const avatar = h("div", { class: "avatar", "aria-hidden": "true", "data-no-i18n": true });
    const line = h("div", { class: "acc-line" });
    const rel = h("span", { class: "rel" });
    const action = h("button", {
      type: "button",
      onclick: () => (r.button.disabled ? null : r.button.kind === "stop" ? stop(id) : r.button.kind === "play" ? play(id) : null),
    });
    const share = iconButton("share", "🔗", "Chia sẻ", "", dialogs.openShare);
    const edit = iconButton("edit", "✏️", "Sửa", "", dialogs.openEdit);
    const node = h(
      "li",
      { dataset: { id } },
      avatar,
      h("div", { class: "acc-main" }, line, h("div", { class: "acc-meta" }, h("span", {}, "Lần cuối:"), " ", rel)),
      h(
        "div",
        { class: "acc-actions" },
        action,
        edit,
        iconButton("delete", "🗑", "Xoá", " danger", dialogs.openDelete),
      ),
    );
    let print = "";

    function update({ row: next, cls }) {
      const p = JSON.stringify([next, cls]);
      if (p === print) return;
      print = p;
      r = next;
      node.className = "acc-row" + cls;
      avatar.className = "avatar" + (r.shared ? " shared" : "");
      avatar.textContent = r.avatar;
      line.replaceChildren(
        ...[
          h("span", { class: "acc-name", "data-no-i18n": true }, r.username),
          r.title ? h("span", { class: "tag tag-title", title: "Tên cửa sổ" }, h("span", { "data-no-i18n": true }, r.title)) : null,
          r.shared ? tag("được chia sẻ", "tag-shared") : null,
          r.lastUsed ? tag("dùng gần nhất", "tag-last") : null,
          r.running ? tag(gameText("Đang chạy"), "tag-running") : null,
          r.auto !== null ? h("span", { class: "tag tag-auto", "data-no-i18n": true }, "🤖 " + r.auto) : null,
        ].filter(Boolean),
      );
      rel.dataset.at = String(r.lastUsedAt);
      const b = r.button;
      action.className = "btn acc-play " + b.kind;
      setAttr(action, "aria-disabled", b.disabled ? "true" : null);
      setAttr(action, "title", b.tooltip ? gameText(b.tooltip) : null);
      // The reason a play cannot start is also written out under the buttons, for keyboards and screen readers.
      setAttr(action, "aria-describedby", b.disabled && b.tooltip ? WHY_ID : null);
      if (action.dataset.vi !== b.text) {
        action.dataset.vi = b.text;
        action.textContent = gameText(b.text);
      }
      // Only owners share an account.
      if (r.owned && !share.parentNode) edit.before(share);
      else if (!r.owned) share.remove();
    }
    return { node, update };
  }

  const rows = keyedRows((key) => (key === "summary" ? rebuiltRow(summaryRow) : key === "empty" ? rebuiltRow(emptyRow) : accountRow(key.slice("account:".length))));

  function drawList(m) {
    const items = [];
    if (m.summary) items.push(["summary", m.summary]);
    if (m.empty) items.push(["empty", true]);
    for (const r of m.rows) {
      const cls = (r.active ? " running" : "") + (r.id === acted ? " hl" : "") + (r.id === acted && pulse ? " pulse" : "");
      items.push(["account:" + r.id, { row: r, cls }]);
    }
    // The summary is rebuilt whole: a stop button focused in it is found again.
    keepingFocus(list, () => placeChildren(list, rows.sync(items)));
    const why = $(WHY_ID);
    why.hidden = m.why === "";
    setText(why, gameText(m.why));
  }

  // Relative times age without the list changing: refreshed in place.
  function updateTimes() {
    const now = nowSec();
    for (const el of list.querySelectorAll(".rel")) setText(el, relativeTime(Number(el.dataset.at), now, locale));
  }

  function draw(s) {
    if (!s) return;
    state = s;
    setText(
      $("acc-hint"),
      s.encrypted === false
        ? "Máy này không hỗ trợ mã hoá mật khẩu, không lưu được tài khoản."
        : "Mật khẩu được Windows mã hoá và chỉ lưu trên máy này. Bấm ▶ Vào game để vào thẳng nhân vật.",
    );
    const highlight = typeof s.highlight === "string" ? s.highlight : "";
    const fresh = highlight !== "" && highlight !== acted;
    if (fresh) {
      acted = highlight;
      pulse = true;
    }
    const p = listPrint(s, inFlight, stopping);
    if (p !== print || fresh) {
      print = p;
      drawList(listModel(s, inFlight, stopping));
      pulse = false;
    }
    updateTimes();
    if (fresh) {
      tabs.select("accounts");
      rows.get("account:" + acted)?.node.scrollIntoView({ block: "nearest" });
    }
  }

  $("acc-add").addEventListener("click", () => dialogs.openEdit(null));
  $("acc-import").addEventListener("click", () => dialogs.openImport());

  return { draw, reentry };
}
