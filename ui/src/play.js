// The left column's play button.

export function playModel(state, inFlight) {
  const running = state?.running === true;
  const label = running ? "ĐANG CHẠY" : inFlight ? "ĐANG MỞ…" : "VÀO GAME";
  let sub;
  const last = (state?.accounts ?? []).find((a) => a.id === state?.lastUsedId && state.lastUsedId !== "");
  if (running) sub = "Đóng launcher không tắt game";
  else if (state?.flashFound === false) sub = "Thiếu FlashPlayer.exe cạnh launcher";
  else if (last) sub = "Tài khoản: " + last.username;
  else sub = "Vào game không tự đăng nhập";
  return { label, sub, disabled: running || inFlight, running };
}

// The "stop all assistants" button; null hides it.
export function stopAllModel(state) {
  const running = state?.autoRunning;
  const ids = running && typeof running === "object" ? Object.keys(running) : [];
  if (ids.length === 0) return null;
  const name = (id) => (state.accounts ?? []).find((a) => a.id === id)?.username ?? id;
  const lines = ids.map((id) => name(id) + ": " + running[id]);
  const text = ids.length === 1 ? "■ Dừng trợ thủ (" + lines[0] + ")" : "■ Dừng " + ids.length + " trợ thủ";
  return { ids, text, tooltip: lines.join("\n") };
}
