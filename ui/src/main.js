import "./fonts.css";
import "./style.css";
import logoUrl from "./assets/logo.webp";
import heroUrl from "./assets/hero.webp";
import { readParams } from "./params.js";
import { createApi } from "./api.js";
import { POLL_MS } from "./config.js";
import { $, h, setText } from "./dom.js";
import { setLanguage, startTranslating } from "./i18n.js";
import { statusModel, renderStatus } from "./status.js";
import { footMessage, versionText } from "./footer.js";
import { fingerprinted } from "./view.js";
import { initTabs } from "./tabs.js";
import { createPlayColumn } from "./playcol.js";
import { createNews } from "./newsview.js";
import { createSettings } from "./settings.js";
import { createSupport } from "./support.js";
import { createModal } from "./modal.js";
import { createAccountsTab } from "./accounts.js";
import { createAutoTab } from "./auto.js";
import { createReloginBox } from "./relogin.js";
import { linkURL } from "./links.js";
import { createClickTab } from "./autoclick.js";
import { createTookBack } from "./tookback.js";
import { createQuit } from "./quit.js";

const params = readParams(location.hash);
const english = params.lang === "en";
const api = createApi({ key: params.key, lang: params.lang });
let last = null;

setLanguage(params.lang);
if (english) startTranslating(document);

$("logo-img").src = logoUrl;
document.querySelector(".side").style.setProperty("--hero", `url("${heroUrl}")`);
$("lang").value = params.lang;

const tabs = initTabs(document, (name) => name === "auto" && auto.enter());
const modal = createModal();
const settings = createSettings({ api, refresh: () => refresh(), lang: params.lang, onSaved: () => drawFooter(last) });
createSupport({ api });
const playColumn = createPlayColumn({ api, refresh: () => refresh(), reentry: (id, error) => accounts.reentry(id, error) });
const accounts = createAccountsTab({ api, modal, refresh: () => refresh(), tabs, playColumn, locale: params.locale });
const auto = createAutoTab({ api, refresh: () => refresh(), tabs, onSelect: () => drawRelogin(last) });
const relogin = createReloginBox({ api, container: $("relogin-box") });
// The re-login box follows the assistant tab's character.
const drawRelogin = (state) => state && relogin.draw(state, { id: auto.selected(), shown: tabs.current() === "auto" });
const drawNews = createNews(english);
const clickTab = createClickTab({ api, refresh: () => refresh() });
const drawTookBack = createTookBack();
const drawQuit = createQuit({ api });

const drawStatus = fingerprinted((m) => renderStatus($("status"), $("status-text"), m));
const drawFootMsg = fingerprinted((parts) => $("foot-msg").replaceChildren(...parts.map((p) => h("span", {}, p))));

function drawFooter(state) {
  if (state) setText($("version"), versionText(state));
  drawFootMsg(footMessage(state, settings.saveError()));
}

function draw(state) {
  last = state;
  drawStatus(statusModel(state));
  playColumn.draw(state);
  playColumn.drawStopAll(state);
  drawNews(state);
  drawFooter(state);
  settings.draw(state);
  accounts.draw(state);
  auto.draw(state);
  clickTab.draw(state);
  drawRelogin(state);
  drawTookBack(state);
  drawQuit(state);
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

// Anchors are opened by the launcher, never by the page itself: a middle click too, which would
// otherwise open the page (without its key) in a new window.
async function openLink(e) {
  const a = e.target instanceof Element ? e.target.closest("a") : null;
  if (!a || (e.type === "auxclick" && e.button !== 1)) return;
  e.preventDefault();
  const name = a.dataset.link;
  const raw = name ? last?.config?.links?.[name] : a.dataset.url;
  const url = linkURL(raw, { lang: params.lang, discord: name === "discord" });
  if (typeof url !== "string" || url === "") return;
  const reply = await api.post("/api/open", { url });
  if (!reply.ok) playColumn.showError(reply, "Không mở được link");
}
document.addEventListener("click", openLink);
document.addEventListener("auxclick", openLink);

// Browser behaviour that has no place in a launcher window.
document.addEventListener("contextmenu", (e) => {
  if (e.target instanceof Element && e.target.closest("input, textarea")) return;
  e.preventDefault();
});
window.addEventListener("keydown", (e) => {
  const k = e.key.toLowerCase();
  if (e.key === "F5" || (e.ctrlKey && (k === "r" || k === "p" || k === "f"))) e.preventDefault();
});

refresh();
setInterval(refresh, POLL_MS);
