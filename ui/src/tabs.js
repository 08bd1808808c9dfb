// Right-panel tabs: buttons carry data-tab="name", bodies are #tab-name.
export function initTabs(root, onSelect) {
  const tabs = [...root.querySelectorAll("[data-tab]")];
  let current = tabs.find((t) => t.classList.contains("active"))?.dataset.tab ?? tabs[0]?.dataset.tab;

  function select(name) {
    if (!tabs.some((t) => t.dataset.tab === name)) return;
    current = name;
    for (const t of tabs) {
      const on = t.dataset.tab === name;
      t.classList.toggle("active", on);
      t.setAttribute("aria-selected", String(on));
      const body = root.querySelector("#tab-" + t.dataset.tab);
      if (body) body.hidden = !on;
    }
    onSelect?.(name);
  }

  for (const t of tabs) t.addEventListener("click", () => select(t.dataset.tab));
  return { select, current: () => current };
}
