import "./style.css";
import { readParams } from "./params.js";
import { createApi } from "./api.js";
import { statusModel, renderStatus } from "./status.js";
import { versionText } from "./footer.js";
import { fingerprinted } from "./view.js";
import { initTabs } from "./tabs.js";

const POLL_MS = 1500;

const params = readParams(location.hash);
const api = createApi({ key: params.key });
const $ = (id) => document.getElementById(id);

const drawStatus = fingerprinted((model) => renderStatus($("status"), $("status-text"), model));

function draw(state) {
  drawStatus(statusModel(state));
  $("version").textContent = versionText(state);
}

// Polls overlap when views refresh after a command; a slow older reply must not
// paint over a newer one.
let asked = 0;
let drawn = 0;

async function refresh() {
  const n = ++asked;
  const state = await api.state();
  if (!state || n < drawn) return; // a failed poll keeps the last drawing
  drawn = n;
  draw(state);
}

initTabs(document);

// Anchors are opened by the launcher, never by the page itself.
document.addEventListener("click", (e) => {
  if (e.target instanceof Element && e.target.closest("a")) e.preventDefault();
});

refresh();
setInterval(refresh, POLL_MS);
