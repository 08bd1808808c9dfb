// @vitest-environment jsdom
// A rebuilt part of the page gives the keyboard focus back to the same control.
import { describe, expect, test } from "vitest";
import { keepingFocus } from "./focus.js";

// A list of kinds, each row with a tick box and two buttons, as the assistant tab draws it.
function rows(kinds, { disabledGo = false } = {}) {
  return kinds
    .map(
      (k) =>
        `<li class="au-row${k.endsWith("*") ? " on" : ""}" data-kind="${k.replace("*", "")}">` +
        `<label class="au-tick"><input type="checkbox"></label><button class="au-name">${k}</button>` +
        `<button class="au-go"${disabledGo ? " disabled" : ""}>▶</button></li>`,
    )
    .join("");
}

function setUp(html) {
  document.body.innerHTML = `<button id="outside"></button><ul id="list">${html}</ul>`;
  return document.getElementById("list");
}

describe("keepingFocus", () => {
  test.each([
    ["the same row, redrawn", ["a", "b", "c"], "b", "input", ["a", "b*", "c"], "b"],
    ["the row moved", ["a", "b", "c"], "b", ".au-go", ["c", "b", "a"], "b"],
    ["a row added above", ["a", "b"], "b", ".au-name", ["z", "a", "b"], "b"],
  ])("%s", (_, before, kind, control, after, want) => {
    const list = setUp(rows(before));
    list.querySelector(`[data-kind="${kind}"] ${control}`).focus();
    keepingFocus(list, () => (list.innerHTML = rows(after)));
    const now = document.activeElement;
    expect(now.closest("[data-kind]").dataset.kind).toBe(want);
    expect(now.matches(control)).toBe(true);
    expect(now.isConnected).toBe(true);
  });

  test("a row that moved to another group is found by its own key", () => {
    const list = setUp(`<li data-sec="life"><ul>${rows(["fishing", "herb"])}</ul></li>`);
    list.querySelector('[data-kind="herb"] .au-go').focus();
    keepingFocus(list, () => (list.innerHTML = `<li data-sec="pin"><ul>${rows(["herb"])}</ul></li><li data-sec="life"><ul>${rows(["fishing"])}</ul></li>`));
    expect(document.activeElement.matches('[data-sec="pin"] [data-kind="herb"] .au-go')).toBe(true);
  });

  test("the control's row is gone: nothing is focused in its place", () => {
    const list = setUp(rows(["a", "b"]));
    list.querySelector('[data-kind="b"] .au-go').focus();
    keepingFocus(list, () => (list.innerHTML = rows(["a"])));
    expect(list.contains(document.activeElement)).toBe(false);
  });

  describe("a control disabled while its view is busy", () => {
    const go = (list) => list.querySelector('[data-kind="a"] .au-go');
    function busy(clock) {
      const list = setUp(rows(["a"]));
      go(list).focus();
      keepingFocus(list, () => (list.innerHTML = rows(["a"], { disabledGo: true })), clock);
      expect(list.contains(document.activeElement)).toBe(false);
      return list;
    }

    test("gets the focus back when it is enabled again, through several busy redraws", () => {
      let t = 1000;
      const clock = () => t;
      const list = busy(clock);
      t += 3000;
      keepingFocus(list, () => (list.innerHTML = rows(["a"], { disabledGo: true })), clock);
      t += 1500;
      keepingFocus(list, () => (list.innerHTML = rows(["a"])), clock);
      expect(document.activeElement).toBe(go(list));
    });

    test("not after the wait is over", () => {
      let t = 1000;
      const list = busy(() => t);
      t += 5001;
      keepingFocus(list, () => (list.innerHTML = rows(["a"])), () => t);
      expect(list.contains(document.activeElement)).toBe(false);
    });

    test("not when the player has put the focus elsewhere", () => {
      const list = busy(() => 0);
      document.getElementById("outside").focus();
      keepingFocus(list, () => (list.innerHTML = rows(["a"])), () => 0);
      expect(document.activeElement.id).toBe("outside");
    });
  });

  test("focus outside the rebuilt part is left alone", () => {
    const list = setUp(rows(["a"]));
    const outside = document.getElementById("outside");
    outside.focus();
    keepingFocus(list, () => (list.innerHTML = rows(["a", "b"])));
    expect(document.activeElement).toBe(outside);
  });

  test("without keyed rows the control is found by its position", () => {
    const box = setUp("<li><select class='s'></select><select class='s'></select><input type='checkbox'></li>");
    box.querySelectorAll("select")[1].focus();
    keepingFocus(box, () => (box.innerHTML = "<li><select class='s'></select><select class='s'></select><input type='checkbox'></li>"));
    expect(document.activeElement).toBe(box.querySelectorAll("select")[1]);
  });
});
