export const CHECKING = "Đang kiểm tra máy chủ…";

// What the server status line says, as text parts (some bold) and a mode:
// "on" (server up), "off" (maintenance) or "checking" (count not known yet).
export function statusModel(state) {
  const online = state?.online;
  if (state?.onlineKnown !== true || !Number.isFinite(online)) {
    return { mode: "checking", parts: [{ text: CHECKING }] };
  }
  if (online >= 0) {
    return {
      mode: "on",
      parts: [
        { text: "Máy chủ hoạt động · " },
        { text: String(Math.trunc(online)), bold: true },
        { text: " người online" },
      ],
    };
  }
  return {
    mode: "off",
    parts: [{ text: "Bảo trì", bold: true }, { text: " · chưa kết nối được máy chủ" }],
  };
}

export function renderStatus(statusEl, textEl, model) {
  statusEl.classList.toggle("on", model.mode === "on");
  statusEl.classList.toggle("off", model.mode === "off");
  const nodes = model.parts.map((p) => {
    if (!p.bold) return document.createTextNode(p.text);
    const b = document.createElement("b");
    b.textContent = p.text;
    return b;
  });
  textEl.replaceChildren(...nodes);
}
