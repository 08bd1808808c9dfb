// The all-characters board in the left column.
import { $, h } from "./dom.js";
import { t } from "./i18n.js";
import { boardModel, replyError } from "./auto-model.js";
import { keepingFocus } from "./focus.js";

export function createBoard({ api, refresh, prefs, select, after }) {
  const el = $("auto-board");
  let busy = false;
  let print = "";
  let last = null;
  let msg = ""; // the refusals of the last action

  // Runs `path` for each id in turn; refusals are named by character when there are several.
  async function act(path, ids) {
    if (busy) return;
    busy = true;
    msg = "";
    draw(last, true);
    try {
      const names = boardModel(last)?.rows ?? [];
      const failures = [];
      for (const id of ids) {
        const reply = await api.post(path, { id });
        if (reply?.ok === true) continue;
        const name = names.find((r) => r.id === id)?.name ?? id;
        failures.push(ids.length > 1 ? name + ": " + t(replyError(reply)) : t(replyError(reply)));
      }
      msg = failures.join(" · ");
    } finally {
      busy = false;
      await refresh();
      draw(last, true);
      after?.();
    }
  }

  const stop = (id) => act("/api/auto/stop", [id]);
  const skip = (id) => act("/api/auto/queue/skip", [id]);
  const stopAll = (ids) => act("/api/auto/stop", ids);

  function toggle() {
    prefs.change((x) => (x.boardClosed = !x.boardClosed));
    draw(last, true);
  }

  function draw(state, force = false) {
    last = state;
    const m = boardModel(state);
    const closed = prefs.get().boardClosed;
    const p = JSON.stringify([m, closed, busy, msg]);
    if (p === print && !force) return;
    print = p;
    el.hidden = m === null;
    if (!m) return el.replaceChildren();
    keepingFocus(el, () => el.replaceChildren(...[
      h(
        "div",
        { class: "board-head" },
        h(
          "button",
          { type: "button", class: "board-title", "aria-expanded": String(!closed), onclick: toggle },
          h("span", { class: "au-caret", "aria-hidden": "true" }, closed ? "▸" : "▾"),
          " ",
          t("👥 Tất cả nhân vật"),
        ),
        h("span", { class: "board-count" }, t(m.head)),
        h("button", { type: "button", class: "btn btn-small btn-stop board-stop-all", disabled: busy || m.stopIds.length === 0, onclick: () => stopAll(m.stopIds) }, t("■ Dừng tất cả")),
      ),
      msg ? h("p", { class: "au-msg board-msg", role: "alert" }, msg) : null,
      closed
        ? null
        : h(
            "ul",
            { class: "board-rows" },
            m.rows.map((r) =>
              h(
                "li",
                { class: "board-row is-" + r.line.kind, dataset: { id: r.id } },
                h(
                  "div",
                  { class: "board-line" },
                  h("button", { type: "button", class: "board-name", onclick: () => select(r.id) }, r.name),
                  r.username ? h("span", { class: "board-user" }, r.username) : null,
                  r.progress ? h("span", { class: "board-progress" }, r.progress) : null,
                  r.canSkip ? h("button", { type: "button", class: "icon-btn board-skip", title: t("⏭ Bỏ qua"), disabled: busy, onclick: () => skip(r.id) }, "⏭") : null,
                  r.canStop ? h("button", { type: "button", class: "icon-btn board-stop", title: t("■ Dừng"), disabled: busy, onclick: () => stop(r.id) }, "■") : null,
                ),
                h("div", { class: "board-sub" }, r.line.kind === "run" ? r.line.text : t(r.line.text)),
              ),
            ),
          ),
    ].filter(Boolean)));
  }

  return { draw };
}
