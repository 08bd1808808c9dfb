// @vitest-environment jsdom
// The catalogue list says why the empty stars cannot be pressed once every pin is used.
import { describe, expect, test } from "vitest";
import { buildList } from "./auto-list.js";
import { MAX_PINS } from "./auto-model.js";

const entry = (id) => ({ id, name: id, allowed: true, minVip: 0, params: [] });

function list(pinned) {
  const pins = Array.from({ length: pinned }, (_, i) => "k" + i);
  const v = {
    none: false,
    sections: [
      { id: "pin", title: "⭐ Hay dùng", entries: pins.map(entry) },
      { id: "other", title: "🧩 Khác", entries: [entry("free")] },
    ],
    collapsed: [],
    search: "",
    busy: false,
    pins,
    picks: [],
    open: new Set(),
    values: {},
    status: null,
    queue: null,
  };
  document.body.replaceChildren(...buildList(v, {}));
  return document.querySelector('[data-kind="free"] .au-pin');
}

describe("pins", () => {
  test.each([
    [MAX_PINS - 1, false],
    [MAX_PINS, true],
  ])("with %i pins the empty star is disabled: %s, with its reason shown", (pinned, full) => {
    const star = list(pinned);
    expect(star.disabled).toBe(full);
    const why = star.getAttribute("aria-describedby");
    if (!full) {
      expect(why).toBeNull();
      return;
    }
    const note = document.getElementById(why);
    expect(note?.textContent).toContain(String(MAX_PINS));
    expect(note.hidden).toBe(false);
    // a pinned kind can always be unpinned
    expect(document.querySelector('[data-kind="k0"] .au-pin').disabled).toBe(false);
  });
});
