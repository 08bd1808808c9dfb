// The one dialog frame: title, close button, body.
//
// `open` returns the dialog's own handle. A dialog's handlers act only through it, so a reply that
// arrives after the player closed the dialog (or opened another) changes nothing on screen. While a
// dialog is busy sending, it cannot be dismissed: its close and cancel buttons are disabled and Escape
// or a click beside it does nothing, so the player always sees how the request ended.
import { $ } from "./dom.js";

const FOCUSABLE = "button:not([disabled]), input:not([disabled]), textarea:not([disabled]), select:not([disabled]), a[href]";

export function createModal() {
  const modal = $("modal");
  const title = $("modal-title");
  const body = $("modal-body");
  const closeBtn = $("modal-close");
  let current = null; // the handle of the dialog on screen

  function dismissers() {
    return [closeBtn, ...body.querySelectorAll("[data-dismiss]")];
  }

  function closeCurrent() {
    const dialog = current;
    if (!dialog) return;
    current = null;
    modal.hidden = true;
    title.textContent = "";
    body.replaceChildren();
    for (const b of dismissers()) b.disabled = false;
    const back = dialog.opener;
    dialog.closed?.();
    // Back to the control that opened the dialog, when it is still there to take the focus.
    if (back?.isConnected && typeof back.focus === "function") back.focus();
  }

  // Shows a dialog; focuses `focus`, else its first field, else its first control.
  function open(text, nodes, { focus, kind = "", closed } = {}) {
    const opener = current ? current.opener : document.activeElement;
    closeCurrent();
    title.textContent = text;
    body.replaceChildren(...nodes);
    modal.dataset.kind = kind;
    modal.hidden = false;
    let busy = false;
    const handle = {
      opener,
      closed,
      get isOpen() {
        return current === handle;
      },
      get busy() {
        return busy;
      },
      close() {
        if (current === handle) closeCurrent();
      },
      setBusy(on) {
        busy = on;
        if (current === handle) for (const b of dismissers()) b.disabled = on;
      },
    };
    current = handle;
    const field = body.querySelector("input:not([disabled]):not([type=checkbox]), textarea");
    (focus ?? field ?? body.querySelector(FOCUSABLE) ?? closeBtn).focus();
    return handle;
  }

  function dismiss() {
    if (current && !current.busy) closeCurrent();
  }

  closeBtn.addEventListener("click", dismiss);
  body.addEventListener("click", (e) => {
    if (e.target.closest?.("[data-dismiss]")) dismiss();
  });
  modal.addEventListener("mousedown", (e) => {
    if (e.target === modal) dismiss();
  });
  document.addEventListener("keydown", (e) => {
    if (modal.hidden) return;
    if (e.key === "Escape") {
      e.preventDefault();
      dismiss();
    } else if (e.key === "Tab") {
      trapTab(e);
    }
  });

  // Keeps Tab and Shift+Tab inside the dialog.
  function trapTab(e) {
    const items = [...modal.querySelectorAll(FOCUSABLE)].filter((el) => el.offsetParent !== null || el === document.activeElement);
    if (items.length === 0) return;
    const first = items[0];
    const last = items[items.length - 1];
    if (!modal.contains(document.activeElement)) {
      e.preventDefault();
      first.focus();
    } else if (e.shiftKey && document.activeElement === first) {
      e.preventDefault();
      last.focus();
    } else if (!e.shiftKey && document.activeElement === last) {
      e.preventDefault();
      first.focus();
    }
  }

  return { open, close: closeCurrent };
}
