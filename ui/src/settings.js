// The settings panel and the text size. Saves run one after another; while any
// is pending, polls leave the controls alone.
import { $, setText } from "./dom.js";
import { createSaveQueue } from "./savequeue.js";
import { autoPercent, chosenScale, keyStep, stepScale, zoomVars } from "./zoom.js";

export function createSettings({ api, refresh, lang, onSaved }) {
  const panel = $("settings");
  const button = $("settings-btn");
  const fps = $("fps");
  const discord = $("discord");
  const scaleSel = $("ui-scale");
  const langSel = $("lang");
  const autoOption = scaleSel.querySelector('option[value="0"]');

  let scale = 0; // chosen preset, 0 = automatic
  let error = "";
  let lastWheel = 0;

  const size = () => [window.innerWidth, window.innerHeight];

  function applyZoom() {
    const [w, hgt] = size();
    const vars = zoomVars(scale, w, hgt);
    for (const [k, v] of Object.entries(vars)) document.documentElement.style.setProperty(k, v);
    setText(autoOption, "Tự động (" + autoPercent(w, hgt) + "%)");
  }

  const queue = createSaveQueue({
    send: (body) => api.post("/api/settings", body),
    onDone: (reply) => {
      error = reply?.ok ? "" : typeof reply?.error === "string" && reply.error !== "" ? reply.error : "Launcher không phản hồi";
      onSaved();
    },
    onIdle: refresh,
  });

  // Saves what the controls show now, after any save still running.
  function save(after) {
    return queue.save({ fps: Number(fps.value), discord: discord.checked, lang: langSel.value, uiScale: scale }, after);
  }

  function setScale(next) {
    if (next === scale) return;
    scale = next;
    scaleSel.value = String(scale);
    applyZoom();
    save();
  }

  fps.addEventListener("change", () => save());
  discord.addEventListener("change", () => save());
  scaleSel.addEventListener("change", () => {
    scale = chosenScale(Number(scaleSel.value));
    applyZoom();
    save();
  });
  langSel.addEventListener("change", () => {
    const chosen = langSel.value;
    save((reply) => {
      if (!reply.ok) {
        langSel.value = lang;
        return;
      }
      const q = new URLSearchParams(location.hash.replace(/^#/, ""));
      q.set("lang", chosen);
      location.hash = q.toString();
      location.reload();
    });
  });

  // The panel's state is also told to screen readers; Escape closes it and gives the focus back.
  button.setAttribute("aria-controls", panel.id);
  button.setAttribute("aria-expanded", "false");
  const showPanel = (open) => {
    panel.hidden = !open;
    button.setAttribute("aria-expanded", String(open));
  };
  button.addEventListener("click", () => showPanel(panel.hidden));
  document.addEventListener("mousedown", (e) => {
    if (panel.hidden || !(e.target instanceof Node)) return;
    if (panel.contains(e.target) || button.contains(e.target)) return;
    showPanel(false);
  });
  document.addEventListener("keydown", (e) => {
    if (e.key !== "Escape" || panel.hidden || !$("modal").hidden) return;
    showPanel(false);
    button.focus();
  });

  window.addEventListener("resize", applyZoom);
  window.addEventListener("keydown", (e) => {
    const step = keyStep(e);
    if (step === null) return;
    e.preventDefault();
    const [w, hgt] = size();
    setScale(step === "auto" ? 0 : stepScale(scale, step, w, hgt));
  });
  window.addEventListener(
    "wheel",
    (e) => {
      if (!e.ctrlKey) return;
      e.preventDefault();
      if (e.altKey || e.deltaY === 0) return;
      if (e.timeStamp - lastWheel < 150) return;
      lastWheel = e.timeStamp;
      const [w, hgt] = size();
      setScale(stepScale(scale, e.deltaY < 0 ? 1 : -1, w, hgt));
    },
    { passive: false },
  );

  // Each poll: the controls follow the stored settings unless a save is pending.
  function draw(state) {
    const s = state?.settings;
    if (!s || queue.pending() > 0) return;
    const focused = document.activeElement;
    if (focused !== fps && Number.isFinite(s.fps)) fps.value = String(s.fps);
    if (typeof s.discord === "boolean") discord.checked = s.discord;
    if (focused !== langSel && (s.lang === "vi" || s.lang === "en")) langSel.value = s.lang;
    const polled = chosenScale(s.uiScale);
    if (focused !== scaleSel) {
      scaleSel.value = String(polled);
      if (polled !== scale) {
        scale = polled;
        applyZoom();
      }
    }
  }

  applyZoom();
  return { draw, saveError: () => error };
}
