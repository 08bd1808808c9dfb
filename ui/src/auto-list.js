// The assistant tab's catalogue list: sections, rows and the parameter controls.
import { h } from "./dom.js";
import { t } from "./i18n.js";
import { MAX_PINS, filterOptions, multiSummary, multiTicked, needVip, paramValue, rowModel, sectionHead } from "./auto-model.js";

const PINS_FULL = "au-pins-full";

// `v`: what the list shows; `on`: the tab's actions.
export function buildList(v, on) {
  if (v.none) return [h("p", { class: "au-empty" }, t("Không tìm thấy trợ thủ nào."))];
  const sections = v.sections.map((s) => section(s, v, on));
  // Why the empty stars cannot be pressed: a disabled button gets no keyboard focus, so the reason is shown.
  if (pinsFull(v)) sections.unshift(h("p", { id: PINS_FULL, class: "au-empty" }, t("Đã ghim đủ 30 việc, bỏ ghim một việc để ghim việc khác.")));
  return sections;
}

const pinsFull = (v) => v.pins.length >= MAX_PINS;

function section(s, v, on) {
  const head = sectionHead(s, v);
  const folded = v.collapsed.includes(s.id) && v.search === "";
  return h(
    "div",
    { class: "au-sec" + (folded ? " folded" : ""), dataset: { sec: s.id } },
    h(
      "div",
      { class: "au-sec-head" },
      h(
        "button",
        { type: "button", class: "au-sec-title", "aria-expanded": String(!folded), onclick: () => on.fold(s.id) },
        h("span", { class: "au-caret", "aria-hidden": "true" }, folded ? "▸" : "▾"),
        " ",
        t(s.title),
      ),
      h("span", { class: "au-count" }, String(head.count)),
      head.picked > 0 ? h("span", { class: "au-picked" }, "✔ " + head.picked) : null,
      head.running ? h("span", { class: "au-live", title: t("Đang chạy") }, "●") : null,
      h(
        "button",
        { type: "button", class: "au-all", disabled: v.busy, onclick: () => on.pickSection(s) },
        head.all ? "☑" : "☐",
        " ",
        t("cả nhóm"),
      ),
    ),
    folded ? null : h("ul", { class: "au-rows" }, s.entries.map((e) => row(e, v, on))),
  );
}

function row(e, v, on) {
  const m = rowModel(e, v);
  const open = v.open.has(e.id);
  const pinned = v.pins.includes(e.id);
  const need = m.locked ? "au-need-" + e.id : null;
  return h(
    "li",
    { class: "au-row" + (m.running ? " running" : "") + (m.locked ? " locked" : "") + (open ? " open" : ""), dataset: { kind: e.id } },
    h(
      "div",
      { class: "au-line" },
      h(
        "label",
        { class: "au-tick" + (m.pickNo ? " on" : ""), title: t(m.tickTip) },
        h("input", {
          type: "checkbox",
          checked: m.pickNo > 0,
          disabled: m.tickDisabled,
          "aria-label": String(e.name ?? e.id),
          "aria-describedby": need,
          onchange: () => on.pick(e.id),
        }),
        h("span", { class: "au-no" }, m.pickNo ? String(m.pickNo) : ""),
      ),
      // Why a locked kind cannot be ticked or started, for keyboards and screen readers (the mouse has the tooltip).
      need ? h("span", { id: need, class: "sr-only" }, t(m.tickTip)) : null,
      h("button", { type: "button", class: "au-name", "aria-expanded": String(open), onclick: () => on.openRow(e.id) }, String(e.name ?? e.id)),
      m.running ? h("span", { class: "au-state run" }, t("● Đang chạy")) : m.queued ? h("span", { class: "au-state queued" }, t("Hàng đợi")) : null,
      h("span", { class: "au-vip" + (m.locked ? " locked" : "") }, t(m.badge)),
      h(
        "button",
        {
          type: "button",
          class: "au-pin" + (pinned ? " on" : ""),
          title: t(pinned ? "Bỏ ghim" : "Ghim lên Hay dùng"),
          disabled: !pinned && pinsFull(v),
          "aria-describedby": !pinned && pinsFull(v) ? PINS_FULL : null,
          onclick: () => on.pin(e.id),
        },
        pinned ? "★" : "☆",
      ),
      h("button", { type: "button", class: "au-more", title: t("Chi tiết"), "aria-expanded": String(open), onclick: () => on.openRow(e.id) }, m.hasParams ? "⚙" : "ℹ"),
      h("button", { type: "button", class: "au-go", title: t("Chạy ngay việc này"), "aria-describedby": need, disabled: m.startDisabled, onclick: () => on.start(e) }, "▶"),
    ),
    open ? details(e, m, v, on) : null,
  );
}

function details(e, m, v, on) {
  const stored = v.values[e.id] ?? {};
  return h(
    "div",
    { class: "au-details" },
    e.desc ? h("p", { class: "au-desc" }, String(e.desc)) : null,
    (e.params ?? []).map((p) => param(e, p, paramValue(p, stored[p.key]), m.paramsDisabled, v, on)),
    m.locked ? h("p", { class: "au-need" }, t(needVip(e))) : null,
  );
}

function param(e, p, value, disabled, v, on) {
  const set = (val) => on.setValue(e.id, p.key, val);
  const label = h("span", { class: "au-plabel" }, String(p.label ?? p.key));
  if (p.type === "bool") {
    return h("label", { class: "au-param check" }, h("input", { type: "checkbox", checked: value === "1", disabled, onchange: (ev) => set(ev.target.checked ? "1" : "0") }), label);
  }
  if (p.multi === true) return multi(e, p, value, disabled, label, v, on);
  return h(
    "label",
    { class: "au-param" },
    label,
    h(
      "select",
      { disabled, onchange: (ev) => set(ev.target.value) },
      (p.options ?? []).map((o) => h("option", { value: String(o.value), selected: String(o.value) === value }, String(o.label ?? o.value))),
    ),
  );
}

// A multi-select: a fold-out list of tick boxes, grouped by the options' group.
function multi(e, p, value, disabled, label, v, on) {
  const id = e.id + "|" + p.key;
  const ticked = new Set(multiTicked(p, value));
  const searchable = e.id === "catch_pet" && p.key === "pets";
  const query = v.optSearch.get(id) ?? "";
  const shown = new Set(filterOptions(p, query));
  const opts = p.options ?? [];
  const groups = [];
  for (const o of opts) {
    const g = String(o.group ?? "");
    if (groups.length === 0 || groups.at(-1).name !== g) groups.push({ name: g, options: [] });
    groups.at(-1).options.push(o);
  }
  const none = h("p", { class: "au-none", hidden: shown.size > 0 }, t("Không có mục nào khớp."));
  const box = h(
    "div",
    { class: "au-opts" },
    groups.map((g) =>
      h(
        "div",
        { class: "au-ogroup", hidden: !g.options.some((o) => shown.has(o)) },
        g.name ? h("div", { class: "au-oname" }, g.name) : null,
        g.options.map((o) =>
          h(
            "label",
            { class: "au-opt", hidden: !shown.has(o), dataset: { value: String(o.value) } },
            h("input", { type: "checkbox", checked: ticked.has(String(o.value)), disabled, onchange: (ev) => on.toggleOption(e.id, p, String(o.value), ev.target.checked) }),
            String(o.label ?? o.value),
          ),
        ),
      ),
    ),
    none,
  );
  const search = searchable
    ? h(
        "div",
        { class: "au-osearch" },
        h("input", { type: "search", placeholder: t("Tìm pet (tên hoặc map)"), value: query, oninput: (ev) => on.searchOptions(id, p, ev.target.value, box) }),
        h("button", { type: "button", class: "btn btn-small", disabled: disabled || ticked.size === 0, onclick: () => on.setValue(e.id, p.key, "") }, t("Bỏ chọn tất cả")),
      )
    : null;
  return h(
    "details",
    { class: "au-param multi", open: v.openMulti.has(id), ontoggle: (ev) => on.foldMulti(id, ev.target.open) },
    h("summary", {}, label, h("span", { class: "au-sum" }, t(multiSummary(p, value)))),
    search,
    box,
  );
}
