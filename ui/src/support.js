// The support file of the settings panel: the launcher writes it into its data folder and opens the
// folder; the panel says where it went, so the player can attach it to a message.
import { $, setText } from "./dom.js";

export const SUPPORT_FAILED = "Không lưu được file hỗ trợ";

// What the note under the button says after a reply of "/api/support".
export function supportNote(reply) {
  if (reply?.ok === true && typeof reply.path === "string" && reply.path !== "") {
    return { text: "Đã lưu vào " + reply.path, error: false };
  }
  const error = typeof reply?.error === "string" && reply.error !== "" ? reply.error : SUPPORT_FAILED;
  return { text: error, error: true };
}

export function createSupport({ api }) {
  const button = $("support-save");
  const note = $("support-note");
  let busy = false;
  button.addEventListener("click", async () => {
    if (busy) return;
    busy = true;
    button.disabled = true;
    note.classList.remove("is-error");
    setText(note, "Đang lưu…");
    const shown = supportNote(await api.post("/api/support", {}));
    setText(note, shown.text);
    note.classList.toggle("is-error", shown.error);
    button.disabled = false;
    busy = false;
  });
}
