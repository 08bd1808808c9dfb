// The left column: play button, stop-all-assistants button and the play error box.
import { $ } from "./dom.js";
import { gameText, t } from "./i18n.js";
import { playModel, stopAllModel } from "./play.js";
import { fingerprinted } from "./view.js";

export function createPlayColumn({ api, refresh, reentry }) {
  let inFlight = false;
  let last = null;

  const box = $("play-error");
  const boxText = $("play-error-text");
  const noLogin = $("play-nologin");

  function hideError() {
    box.hidden = true;
  }

  // Shows a failed reply; the no-login way out only when the service could not be reached.
  function showError(reply, fallback) {
    const text = typeof reply?.error === "string" && reply.error !== "" ? reply.error : fallback;
    boxText.textContent = gameText(text);
    noLogin.hidden = reply?.network !== true;
    box.hidden = false;
  }

  const drawPlay = fingerprinted((m) => {
    const btn = $("play");
    $("play-label").textContent = m.label;
    $("play-sub").textContent = m.sub;
    btn.disabled = m.disabled;
    btn.classList.toggle("running", m.running);
    btn.classList.toggle("busy", m.label === "ĐANG MỞ…");
  });

  const drawStopAll = fingerprinted((m) => {
    const btn = $("auto-stop-all");
    btn.hidden = m === null;
    if (!m) return;
    btn.textContent = t(m.text);
    btn.title = m.tooltip;
  });

  async function play(noLoginFlag) {
    if (inFlight || last?.running === true) return;
    inFlight = true;
    hideError();
    draw(last);
    const reply = await api.post("/api/play", { id: "", noLogin: noLoginFlag });
    inFlight = false;
    if (!reply.ok) showError(reply, "Không vào được game");
    draw(last); // also when the launcher is gone and the poll fails
    await refresh();
    if (reply.relogin && reply.id) reentry(reply.id, reply.error);
  }

  async function stopAll() {
    const m = stopAllModel(last);
    const btn = $("auto-stop-all");
    if (!m || btn.disabled) return;
    btn.disabled = true;
    for (const id of m.ids) await api.post("/api/auto/stop", { id });
    btn.disabled = false;
    await refresh();
  }

  $("play-error-close").addEventListener("click", hideError);
  $("play").addEventListener("click", () => play(false));
  noLogin.addEventListener("click", () => play(true));
  $("auto-stop-all").addEventListener("click", stopAll);

  function draw(state) {
    last = state;
    if (!state) return;
    drawPlay(playModel(state, inFlight));
  }

  return {
    draw,
    drawStopAll: (state) => drawStopAll(stopAllModel(state)),
    showError,
    hideError,
  };
}
