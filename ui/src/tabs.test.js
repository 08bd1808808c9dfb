// @vitest-environment jsdom
// The tab strip: roles and links between tabs and bodies, roving tabindex, arrow keys.
import { beforeEach, describe, expect, test } from "vitest";
import { initTabs } from "./tabs.js";

const NAMES = ["news", "accounts", "auto", "click"];
let selected;
let tabs;

beforeEach(() => {
  document.body.innerHTML =
    `<div class="tabs">${NAMES.map((n, i) => `<button class="tab${i ? "" : " active"}" data-tab="${n}">${n}</button>`).join("")}</div>` +
    NAMES.map((n, i) => `<section id="tab-${n}"${i ? " hidden" : ""}></section>`).join("");
  selected = [];
  tabs = initTabs(document, (name) => selected.push(name));
});

const tab = (name) => document.querySelector(`[data-tab="${name}"]`);
const key = (name, k) => tab(name).dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true }));
const shown = () => NAMES.filter((n) => !document.getElementById("tab-" + n).hidden);

describe("tab strip", () => {
  test("roles, links and one tab in the Tab order", () => {
    expect(document.querySelector(".tabs").getAttribute("role")).toBe("tablist");
    for (const n of NAMES) {
      const t = tab(n);
      const panel = document.getElementById(t.getAttribute("aria-controls"));
      expect(t.getAttribute("role")).toBe("tab");
      expect(panel.id).toBe("tab-" + n);
      expect(panel.getAttribute("role")).toBe("tabpanel");
      expect(panel.getAttribute("aria-labelledby")).toBe(t.id);
      expect(panel.tabIndex).toBe(0);
      expect(t.getAttribute("aria-selected")).toBe(String(n === "news"));
      expect(t.tabIndex).toBe(n === "news" ? 0 : -1);
    }
  });

  test.each([
    ["news", "ArrowRight", "accounts"],
    ["accounts", "ArrowLeft", "news"],
    ["news", "ArrowLeft", "click"],
    ["click", "ArrowRight", "news"],
    ["auto", "Home", "news"],
    ["accounts", "End", "click"],
  ])("from %s, %s goes to %s and shows it", (from, k, to) => {
    tabs.select(from);
    tab(from).focus();
    key(from, k);
    expect(document.activeElement).toBe(tab(to));
    expect(tabs.current()).toBe(to);
    expect(shown()).toEqual([to]);
    expect(NAMES.filter((n) => tab(n).tabIndex === 0)).toEqual([to]);
    expect(selected.at(-1)).toBe(to);
  });

  test("other keys leave the tab alone", () => {
    tab("news").focus();
    key("news", "ArrowDown");
    key("news", "a");
    expect(tabs.current()).toBe("news");
    expect(selected).toEqual([]);
  });
});
