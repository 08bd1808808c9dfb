// The assistant tab's boxes around the list: status, queue, picks, presets, history.
import { h } from "./dom.js";
import { t } from "./i18n.js";
import { statParts } from "./auto-stats.js";
import { clock, isRunning, picksText, queueView, recentLogs, runLogNotes, stateLabel, statusStep } from "./auto-model.js";

const statLine = (stats) =>
  statParts(stats)
    .map((p) => p.count + " " + t(p.label))
    .join(" · ");

export function buildStatus(s, v, on) {
  const running = isRunning(s);
  const hasLog = statParts(s.stats).length > 0 || (s.logs ?? []).length > 0;
  return h(
    "div",
    { class: "au-status " + String(s.state ?? "") },
    h(
      "div",
      { class: "au-status-head" },
      h("b", { class: "au-status-name" }, String(s.name ?? s.kind ?? "")),
      h("span", { class: "au-status-state" }, t(stateLabel(s.state))),
      hasLog ? h("button", { type: "button", class: "btn btn-small au-logbtn", "aria-expanded": String(v.logOpen === true), onclick: on.toggleLog }, t("Nhật ký " + (v.logOpen ? "▴" : "▾"))) : null,
      running
        ? h("button", { type: "button", class: "btn btn-small btn-stop au-stop", disabled: v.busy, onclick: on.stop }, t("■ Dừng"))
        : h("button", { type: "button", class: "icon-btn au-close", "aria-label": t("Đóng"), onclick: on.close }, "✕"),
    ),
    h("div", { class: "au-step" }, statusStep(s)),
    s.state === "error" && s.error ? h("div", { class: "au-error" }, String(s.error)) : null,
    v.logOpen && hasLog
      ? h(
          "div",
          { class: "au-log" },
          statLine(s.stats) ? h("div", { class: "au-stats" }, statLine(s.stats)) : null,
          h(
            "ul",
            { class: "au-lines" },
            recentLogs(s).map((l) => h("li", {}, h("span", { class: "au-t" }, clock(l.t)), " ", String(l.text ?? ""))),
          ),
        )
      : null,
  );
}

export function buildQueue(queue, v, on) {
  const q = queueView(queue);
  if (!q) return null;
  return h(
    "div",
    { class: "au-queue" + (q.active ? " active" : "") },
    h(
      "div",
      { class: "au-queue-head" },
      h("b", {}, t("🗂 Hàng đợi")),
      h("span", { class: "au-count" }, q.finished + "/" + q.total),
      h("span", { class: "grow" }),
      q.active ? h("button", { type: "button", class: "btn btn-small au-skip", disabled: v.busy, onclick: on.skip }, t("⏭ Bỏ qua")) : null,
      q.active ? h("button", { type: "button", class: "btn btn-small au-cancel", disabled: v.busy, onclick: on.cancel }, t("✕ Huỷ")) : null,
      q.active ? null : h("button", { type: "button", class: "icon-btn au-clear", title: t("Xoá hàng đợi"), disabled: v.busy, onclick: on.clear }, "✕"),
    ),
    h(
      "ol",
      { class: "au-qitems" },
      q.items.map((it) =>
        h(
          "li",
          { class: "au-qitem " + it.state + (it.current ? " current" : ""), dataset: { kind: it.kind } },
          h("span", { class: "au-mark", title: t(it.label) }, it.mark),
          " ",
          h("span", { class: "au-qname" }, it.name),
          it.note ? h("span", { class: "au-qnote" }, t(it.note)) : null,
        ),
      ),
    ),
    q.note ? h("p", { class: "au-qnote-all" }, t(q.note)) : null,
  );
}

export function buildPicks(v, on) {
  const items = [];
  if (v.picked.length === 0) {
    items.push(h("p", { class: "au-hint" }, t("Tích ô ☐ ở đầu dòng để chọn nhiều việc, trợ thủ sẽ làm lần lượt theo thứ tự đã tích.")));
  } else {
    const p = picksText(v.picks, v.entries);
    items.push(
      h(
        "div",
        { class: "au-picks-line" },
        h("b", {}, t(p.count)),
        " ",
        h("span", { class: "au-picks-names" }, p.names),
        h("button", { type: "button", class: "btn btn-small au-save", disabled: v.busy, onclick: on.openPreset }, t("💾 Lưu")),
        h("button", { type: "button", class: "btn btn-small btn-ghost au-unpick", disabled: v.busy, onclick: on.unpick }, t("Bỏ chọn")),
      ),
    );
  }
  const run = h("button", { type: "button", class: "btn btn-primary au-run", disabled: v.run.disabled, onclick: on.run }, t(v.run.label));
  items.push(h("div", { class: "au-runline" }, v.chars.length >= 2 ? targets(v, on) : null, run));
  return items;
}

function targets(v, on) {
  const all = v.chosen === "all";
  const chosen = new Set(all ? [] : v.chosen);
  return h(
    "details",
    { class: "au-targets", open: v.targetsOpen, ontoggle: (ev) => on.foldTargets(ev.target.open) },
    h("summary", {}, h("span", { class: "au-tlabel" }, t("Nhiều game đang mở: chạy các việc đã tích cho")), " ", h("b", {}, t(v.targetSummary))),
    h(
      "div",
      { class: "au-tlist" },
      h("label", {}, h("input", { type: "checkbox", checked: all, onchange: (ev) => on.chooseAll(ev.target.checked) }), t("Tất cả nhân vật")),
      v.chars.map((c) =>
        h("label", {}, h("input", { type: "checkbox", checked: all || chosen.has(c.id), disabled: all, onchange: (ev) => on.choose(c.id, ev.target.checked) }), c.name),
      ),
    ),
  );
}

export function buildPresetForm(v, on) {
  const input = h("input", {
    type: "text",
    class: "au-pname",
    "aria-label": t("Tên chuỗi"),
    maxlength: 40,
    value: v.presetName,
    oninput: (ev) => on.presetName(ev.target.value),
    onkeydown: (ev) => {
      if (ev.key === "Enter") on.savePreset(input);
      if (ev.key === "Escape") on.closePreset();
    },
  });
  return [
    input,
    h("button", { type: "button", class: "btn btn-small btn-primary au-psave", onclick: () => on.savePreset(input) }, t("Lưu chuỗi")),
    h("button", { type: "button", class: "btn btn-small btn-ghost", onclick: on.closePreset }, t("Huỷ")),
  ];
}

export function buildPresets(v, on) {
  if (v.presets.length === 0) return [];
  return [
    h("span", { class: "au-preset-label" }, t("Chuỗi đã lưu")),
    v.presets.map((p) =>
      h(
        "span",
        { class: "au-preset", dataset: { name: p.name } },
        h("button", { type: "button", class: "au-pload", disabled: v.busy, onclick: () => on.loadPreset(p) }, p.name, " ", h("span", { class: "au-count" }, String(p.kinds.length))),
        h("button", { type: "button", class: "au-prun", title: t("Chạy chuỗi này"), disabled: v.busy, onclick: () => on.runPreset(p) }, "▶"),
        h("button", { type: "button", class: "au-pdel" + (v.confirmDel === p.name ? " is-confirm" : ""), onclick: () => on.deletePreset(p) }, v.confirmDel === p.name ? t("Xoá?") : "✕"),
      ),
    ),
  ];
}

export function buildHistory(v, on) {
  const rows = v.history;
  const closed = v.histClosed;
  return [
    h(
      "button",
      { type: "button", class: "au-hist-head", "aria-expanded": String(!closed), onclick: on.foldHistory },
      h("span", { class: "au-caret", "aria-hidden": "true" }, closed ? "▸" : "▾"),
      " ",
      t("🕘 Lịch sử 3 giờ qua"),
      " ",
      h("span", { class: "au-count" }, String(Math.max(v.historyTotal, rows.length))),
    ),
    closed
      ? null
      : h(
          "div",
          { class: "au-hist-body" },
          h(
            "ul",
            { class: "au-hist" },
            rows.map((r) => {
              const key = String(r.id);
              const log = v.runs.get(key);
              return h(
                "li",
                { class: "au-hrow " + String(r.state ?? ""), dataset: { run: key } },
                h(
                  "button",
                  { type: "button", class: "au-hline", "aria-expanded": String(log?.open === true), onclick: () => on.openRun(r) },
                  h("span", { class: "au-t" }, clock(r.endedAt || r.startedAt, false)),
                  h("span", { class: "au-hname" }, String(r.name ?? r.kind ?? "")),
                  h("span", { class: "au-htext" }, t(String(r.text ?? ""))),
                  statLine(r.stats) ? h("span", { class: "au-hstats" }, statLine(r.stats)) : null,
                ),
                log?.open ? runLog(log, r) : null,
              );
            }),
          ),
          v.historyTotal > rows.length
            ? h("button", { type: "button", class: "btn btn-small btn-ghost au-all-runs", disabled: v.busy, onclick: on.allRuns }, t("Xem tất cả " + v.historyTotal + " lần chạy"))
            : null,
          h("p", { class: "au-note" }, t("Nhật ký tự xoá sau 3 giờ; máy chủ khởi động lại cũng xoá.")),
        ),
  ];
}

function runLog(log, r) {
  if (log.loading) return h("div", { class: "au-runlog" }, t("Đang tải nhật ký…"));
  if (log.error) return h("div", { class: "au-runlog au-error" }, t(log.error));
  const n = runLogNotes(log.reply, r.lines);
  return h(
    "div",
    { class: "au-runlog" },
    h(
      "ul",
      { class: "au-lines" },
      n.logs.map((l) => h("li", {}, h("span", { class: "au-t" }, clock(l.t)), " ", String(l.text ?? ""))),
    ),
    n.more ? h("p", { class: "au-note" }, t(n.more)) : null,
  );
}
