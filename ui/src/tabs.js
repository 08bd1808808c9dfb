// Right-panel tabs: buttons carry data-tab="name", bodies are #tab-name.
// The strip follows the tab pattern: one tab in the Tab order (roving tabindex), Left/Right move to
// the previous/next tab with wrap-around, Home/End to the first/last; a tab reached by a key is
// shown at once (automatic activation: every body is already drawn).
export function initTabs(root, onSelect) {
  const tabs = [...root.querySelectorAll("[data-tab]")];
  let current = tabs.find((t) => t.classList.contains("active"))?.dataset.tab ?? tabs[0]?.dataset.tab;
  const body = (t) => root.querySelector("#tab-" + t.dataset.tab);

  for (const t of tabs) {
    if (!t.id) t.id = "tabbtn-" + t.dataset.tab;
    t.setAttribute("role", "tab");
    t.setAttribute("aria-controls", "tab-" + t.dataset.tab);
    const b = body(t);
    b?.setAttribute("role", "tabpanel");
    b?.setAttribute("aria-labelledby", t.id);
    // A Tab stop of its own, so a panel with no control in it (news, an empty list) can still be
    // reached from its tab and read.
    b?.setAttribute("tabindex", "0");
  }
  tabs[0]?.parentElement?.setAttribute("role", "tablist");

  function mark(name) {
    for (const t of tabs) {
      const on = t.dataset.tab === name;
      t.classList.toggle("active", on);
      t.setAttribute("aria-selected", String(on));
      t.tabIndex = on ? 0 : -1;
      const b = body(t);
      if (b) b.hidden = !on;
    }
  }

  function select(name) {
    if (!tabs.some((t) => t.dataset.tab === name)) return;
    current = name;
    mark(name);
    onSelect?.(name);
  }

  function onKey(e) {
    const at = tabs.indexOf(e.currentTarget);
    const n = tabs.length;
    const to = { ArrowLeft: (at - 1 + n) % n, ArrowRight: (at + 1) % n, Home: 0, End: n - 1 }[e.key];
    if (to === undefined || e.altKey || e.ctrlKey || e.metaKey) return;
    e.preventDefault();
    tabs[to].focus();
    select(tabs[to].dataset.tab);
  }

  for (const t of tabs) {
    t.addEventListener("click", () => select(t.dataset.tab));
    t.addEventListener("keydown", onKey);
  }
  mark(current);
  return { select, current: () => current };
}
