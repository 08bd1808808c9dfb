import { describe, expect, it } from "vitest";
import { tookBackText } from "./tookback.js";
import { gameText } from "./i18n.js";

describe("tookBackText", () => {
  it.each([
    ["nothing taken back", { tookBack: 0 }, false, ""],
    ["an older launcher without the key", {}, false, ""],
    ["not a count", { tookBack: "3" }, false, ""],
    ["three games", { tookBack: 3 }, false, "Đã nhận lại 3 game đang chạy"],
    ["already said once", { tookBack: 3 }, true, ""],
  ])("%s", (_, state, shown, want) => {
    expect(tookBackText(state, shown)).toBe(want);
  });

  it("reads in English", () => {
    expect(gameText(tookBackText({ tookBack: 3 }, false), true)).toBe("Took back 3 running games");
    expect(gameText(tookBackText({ tookBack: 1 }, false), true)).toBe("Took back 1 running game");
    expect(gameText(tookBackText({ tookBack: 3 }, false), false)).toBe("Đã nhận lại 3 game đang chạy");
  });
});
