// The one-time word that the games of the last run were taken back by this launcher.
import { $ } from "./dom.js";
import { gameText } from "./i18n.js";

// The text to show for this state, or "" when there is nothing (left) to say.
export function tookBackText(state, alreadyShown) {
  const n = state?.tookBack;
  if (alreadyShown || !Number.isInteger(n) || n <= 0) return "";
  return `Đã nhận lại ${n} game đang chạy`;
}

export function createTookBack() {
  const box = $("took-back");
  let shown = false;
  $("took-back-close").addEventListener("click", () => {
    box.hidden = true;
  });
  return function draw(state) {
    const text = tookBackText(state, shown);
    if (text === "") return;
    shown = true;
    $("took-back-text").textContent = gameText(text);
    box.hidden = false;
  };
}
