// English for the page. Keys are the Vietnamese texts the page and the launcher
// show; "{n}" stands for a number (digits, dots, commas), "{*}" for any text.
import { DICTIONARY, GAME_DICTIONARY } from "./i18n-dict.js";

const ATTRS = ["placeholder", "title", "alt", "aria-label"];
const SKIP_TAGS = new Set(["SCRIPT", "STYLE", "NOSCRIPT"]);

function escapeRegExp(s) {
  return s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

// Splits the dictionary into exact entries and ordered patterns.
export function compile(dict) {
  const exact = new Map();
  const patterns = [];
  for (const [vi, en] of dict) {
    if (!vi.includes("{n}") && !vi.includes("{*}")) {
      exact.set(vi, en);
      continue;
    }
    const source = vi
      .split(/(\{n\}|\{\*\})/)
      .map((part) => (part === "{n}" ? "([\\d.,]+)" : part === "{*}" ? "(.*?)" : escapeRegExp(part)))
      .join("");
    patterns.push({ re: new RegExp("^" + source + "$", "s"), en });
  }
  return { exact, patterns };
}

function fill(en, pieces) {
  let i = 0;
  return en.replace(/\{n\}|\{\*\}/g, () => pieces[i++] ?? "");
}

// Looks a text up; white space around it is kept, runs inside it count as one blank.
export function translateWith(table, text) {
  if (typeof text !== "string") return text;
  const m = /^(\s*)([\s\S]*?)(\s*)$/.exec(text);
  const core = m[2].replace(/\s+/g, " ");
  if (core === "") return text;
  let en = table.exact.get(core);
  if (en === undefined) {
    for (const p of table.patterns) {
      const hit = p.re.exec(core);
      if (hit) {
        en = fill(p.en, hit.slice(1));
        break;
      }
    }
  }
  return en === undefined ? text : m[1] + en + m[3];
}

const mainTable = compile(DICTIONARY);
const gameTable = compile(GAME_DICTIONARY);
const LIMIT = /^Đã mở tối đa ([\d.,]+) game cùng lúc/;

let english = false;

export function setLanguage(lang) {
  english = lang === "en";
}

export function isEnglish() {
  return english;
}

// The page's translation: identity in Vietnamese.
export function t(text) {
  return english ? translateWith(mainTable, text) : text;
}

// Texts about running games: their own dictionary first, then the limit refusal
// in any wording that follows the count, then the page dictionary.
export function gameText(text, en = english) {
  if (!en || typeof text !== "string") return text;
  const own = translateWith(gameTable, text);
  if (own !== text) return own;
  const limit = LIMIT.exec(text.trim());
  if (limit) {
    return limit[1] === "1"
      ? "Only one game can run at a time; stop it first"
      : `At most ${limit[1]} games can run at the same time; stop one of them first`;
  }
  return translateWith(mainTable, text);
}

function skipped(el) {
  return !el || el.closest("[data-no-i18n]") !== null || SKIP_TAGS.has(el.tagName);
}

function translateText(node) {
  if (skipped(node.parentElement)) return;
  const en = translateWith(mainTable, node.data);
  if (en !== node.data) node.data = en;
}

function translateAttrs(el) {
  for (const name of ATTRS) {
    const v = el.getAttribute(name);
    if (v === null) continue;
    const en = translateWith(mainTable, v);
    if (en !== v) el.setAttribute(name, en);
  }
}

// Translates a node and everything below it, leaving data-no-i18n subtrees alone.
export function translateTree(root) {
  if (root.nodeType === Node.TEXT_NODE) {
    translateText(root);
    return;
  }
  if (root.nodeType !== Node.ELEMENT_NODE && root.nodeType !== Node.DOCUMENT_NODE) return;
  const start = root.nodeType === Node.DOCUMENT_NODE ? root.documentElement : root;
  if (!start || skipped(start)) return;
  const walker = document.createTreeWalker(start, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
    acceptNode(n) {
      if (n.nodeType === Node.ELEMENT_NODE && (n.hasAttribute("data-no-i18n") || SKIP_TAGS.has(n.tagName))) {
        return NodeFilter.FILTER_REJECT;
      }
      return NodeFilter.FILTER_ACCEPT;
    },
  });
  translateAttrs(start);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (n.nodeType === Node.TEXT_NODE) translateText(n);
    else translateAttrs(n);
  }
}

// Translates the document now and whatever is added or changed later.
export function startTranslating(doc = document) {
  doc.documentElement.lang = "en";
  translateTree(doc);
  const observer = new MutationObserver((records) => {
    for (const r of records) {
      if (r.type === "childList") r.addedNodes.forEach(translateTree);
      else if (r.type === "characterData") translateText(r.target);
      else if (r.type === "attributes" && !skipped(r.target)) translateAttrs(r.target);
    }
  });
  observer.observe(doc.documentElement, {
    subtree: true,
    childList: true,
    characterData: true,
    attributes: true,
    attributeFilter: ATTRS,
  });
  return observer;
}
