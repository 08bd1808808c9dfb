// The one dialog frame: title, close button, body.
import { $ } from "./dom.js";

export function createModal() {
  const modal = $("modal");
  const title = $("modal-title");
  const body = $("modal-body");
  let onClose = null;

  function close() {
    if (modal.hidden) return;
    modal.hidden = true;
    title.textContent = "";
    body.replaceChildren();
    const f = onClose;
    onClose = null;
    f?.();
  }

  // Shows a dialog; focuses its first field unless `focus` names another one.
  function open(text, nodes, { focus, kind = "", closed } = {}) {
    close();
    title.textContent = text;
    body.replaceChildren(...nodes);
    modal.dataset.kind = kind;
    modal.hidden = false;
    onClose = closed ?? null;
    (focus ?? body.querySelector("input:not([disabled]):not([type=checkbox]), textarea"))?.focus();
  }

  $("modal-close").addEventListener("click", close);
  modal.addEventListener("mousedown", (e) => {
    if (e.target === modal) close();
  });
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape" && !modal.hidden) close();
  });

  return { open, close };
}
