// The auto-click tab: for every running game, its click sequence and the
// controls that edit, start and stop it. The clicks themselves are sent by the
// launcher; F7 and F8 work without the page.
import { $, h } from "./dom.js";
import { t, gameText } from "./i18n.js";
import { keepingFocus } from "./focus.js";
import { applyReply, clickPrint, clickRows, loopLabel, waitLabel } from "./autoclick-model.js";

// Account ids may hold blanks, which an element id may not.
const fullId = (r) => "click-full-" + encodeURIComponent(r.id);

export function createClickTab({ api, refresh }) {
  const body = $("tab-click");
  const help = body.querySelector(".help");
  if (help) help.textContent = t(help.textContent.replace(/\s+/g, " ").trim());
  const list = h("div", { class: "click-list" });
  const errorBox = h("p", { class: "click-error", role: "alert", hidden: true });
  body.append(errorBox, list);

  const pending = new Set(); // add requests in flight
  let state = null;
  let views = {};
  let error = "";
  let print = "";

  const say = (text) => gameText(t(text));

  async function send(id, path, body) {
    error = "";
    const reply = await api.post(path, { id, ...body });
    if (reply.ok) views = applyReply(views, id, reply);
    else error = reply.error || "Không thực hiện được";
    redraw();
    await refresh();
  }

  async function add(id) {
    error = "";
    pending.add(id);
    redraw();
    const reply = await api.post("/api/click/add", { id });
    pending.delete(id);
    if (reply.ok) views = applyReply(views, id, reply);
    else error = reply.error || "Không thực hiện được";
    redraw();
    await refresh();
  }

  function select(value, choices, label, disabled, onchange, name = null) {
    return h(
      "select",
      { disabled, "aria-label": name && say(name), onchange: (e) => onchange(Number(e.target.value)) },
      choices.map((c) => h("option", { value: String(c), selected: c === value }, say(label(c)))),
    );
  }

  function pointItem(r, p, i) {
    const step = (action, extra) => send(r.id, "/api/click/step", { index: i, action, ...extra });
    return h(
      "li",
      { class: "click-point" + (p.current ? " current" : "") },
      h("span", { class: "click-point-label" }, say(p.label)),
      h("label", { class: "click-wait" }, say("chờ"), " ",
        select(p.waitMs, p.waits, waitLabel, p.editDisabled, (v) => step("wait", { waitMs: v }))),
      h("button", { type: "button", class: "btn btn-small", "aria-label": say("Đưa điểm lên"), disabled: p.upDisabled, onclick: () => step("up") }, "↑"),
      h("button", { type: "button", class: "btn btn-small", "aria-label": say("Đưa điểm xuống"), disabled: p.downDisabled, onclick: () => step("down") }, "↓"),
      h("button", { type: "button", class: "btn btn-small", "aria-label": say("Xoá điểm"), disabled: p.editDisabled, onclick: () => step("remove") }, "✕"),
    );
  }

  function row(r) {
    return h(
      "div",
      { class: "click-row", dataset: { id: r.id } },
      h(
        "div",
        { class: "click-head" },
        h("span", { class: "click-name" }, r.id === "guest" ? say(r.name) : r.name),
        r.tag ? h("span", { class: "click-tag" }, say(r.tag)) : null,
        h("span", { class: "click-count" }, say(r.clicks)),
      ),
      r.points.length === 0
        ? h("p", { class: "click-empty" }, say("Chưa có điểm nào. Bấm 🎯 Thêm điểm, hoặc đưa chuột vào game rồi bấm F7."))
        : h("ol", { class: "click-points" }, r.points.map((p, i) => pointItem(r, p, i))),
      // A disabled button gets no keyboard focus: the reason it cannot add a point is shown.
      r.full ? h("p", { id: fullId(r), class: "click-empty" }, say("Đã đủ 30 điểm, xoá bớt một điểm để thêm điểm khác.")) : null,
      h(
        "div",
        { class: "click-controls" },
        h("button", { type: "button", class: "btn", disabled: r.addDisabled, "aria-describedby": r.full ? fullId(r) : null, onclick: () => add(r.id) }, say("🎯 Thêm điểm")),
        select(r.loops, r.loopChoices, loopLabel, r.loopsDisabled, (v) => send(r.id, "/api/click/loops", { loops: v }), "Số vòng lặp"),
        h("button", { type: "button", class: "btn", disabled: r.clearDisabled, onclick: () => send(r.id, "/api/click/clear") }, say("🗑 Xoá hết")),
        h(
          "button",
          {
            type: "button",
            class: "btn " + (r.run.action === "stop" ? "btn-stop" : "btn-primary"),
            disabled: r.run.disabled,
            onclick: () => send(r.id, "/api/click/" + r.run.action),
          },
          say(r.run.text),
        ),
      ),
    );
  }

  function redraw() {
    const rows = clickRows(state, views, pending);
    const next = clickPrint(state, views, pending, error);
    errorBox.hidden = error === "";
    errorBox.textContent = error ? say(error) : "";
    if (next === print) {
      // Only the counters move between polls of a running sequence.
      for (const r of rows) {
        const el = list.querySelector(`.click-row[data-id="${CSS.escape(r.id)}"] .click-count`);
        if (el) el.textContent = say(r.clicks);
      }
      return;
    }
    print = next;
    if (rows.length === 0) {
      list.replaceChildren(h("p", { class: "click-none" }, say("Chưa có game nào đang chạy. Vào game từ launcher trước, rồi quay lại đây.")));
      return;
    }
    keepingFocus(list, () => list.replaceChildren(...rows.map(row)));
  }

  return {
    draw(next) {
      state = next;
      views = next?.autoClick && typeof next.autoClick === "object" ? next.autoClick : {};
      redraw();
    },
  };
}
