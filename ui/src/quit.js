// The way out of a launcher whose page is in the player's browser: there is no window to close.
import { $, setText } from "./dom.js";
import { UNREACHABLE } from "./api.js";

export const QUIT_DONE = "Launcher đã thoát, có thể đóng trang này";

// Shown only when the launcher says its page is in the browser.
export function quitShown(state) {
  return state?.browser === true;
}

// What the page says after asking: the launcher may end before its answer arrives, which counts as done.
export function quitOutcome(reply) {
  if (reply?.ok || reply?.error === UNREACHABLE) return { done: true, text: QUIT_DONE };
  const error = typeof reply?.error === "string" && reply.error !== "" ? reply.error : UNREACHABLE;
  return { done: false, text: error };
}

export function createQuit({ api }) {
  const button = $("quit-btn");
  const message = $("quit-msg");
  let done = false;
  button.addEventListener("click", async () => {
    button.disabled = true;
    const outcome = quitOutcome(await api.post("/api/quit"));
    done = outcome.done;
    setText(message, outcome.text);
    button.disabled = done;
  });
  return function draw(state) {
    button.hidden = done || !quitShown(state);
  };
}
