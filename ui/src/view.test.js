import { expect, test, vi } from "vitest";
import { fingerprinted } from "./view.js";

test("a view redraws only when its data changed", () => {
  const draw = vi.fn();
  const view = fingerprinted(draw);

  const steps = [
    [{ mode: "on", n: 3 }, true],
    [{ mode: "on", n: 3 }, false], // same content, new object: no redraw
    [{ mode: "on", n: 4 }, true],
    [{ mode: "off", n: 4 }, true],
    [{ mode: "on", n: 3 }, true], // back to an older value still redraws
  ];
  for (const [data, redrawn] of steps) {
    draw.mockClear();
    expect(view(data)).toBe(redrawn);
    if (redrawn) expect(draw).toHaveBeenCalledWith(data);
    else expect(draw).not.toHaveBeenCalled();
  }
});
