import { describe, expect, test } from "vitest";
import { compile, translateWith } from "./i18n.js";
import { DICTIONARY } from "./i18n-dict.js";
import { AUTO_DICTIONARY } from "./auto-dict.js";
import { GROUPS, OTHER_SECTION, PIN_SECTION, QUEUE_MARKS, boardModel, multiSummary, picksText, runButton, runLogNotes, savePreset, loadPreset, stateLabel, targetSummary, vipBadge, needVip } from "./auto-model.js";
import { STAT_LABELS } from "./auto-stats.js";

const table = compile(DICTIONARY);
const en = (vi) => translateWith(table, vi);

describe("English for the assistant tab", () => {
  const chars = [{ id: "a", name: "An" }, { id: "b", name: "Bình" }];
  const built = [
    ...GROUPS.map((g) => g.title),
    PIN_SECTION.title,
    OTHER_SECTION.title,
    ...["running", "done", "stopped", "error"].map(stateLabel),
    ...Object.values(QUEUE_MARKS).map(([, label]) => label),
    ...Object.values(STAT_LABELS),
    multiSummary({ multi: true, default: "all", options: [{ value: "1" }] }, "1"),
    multiSummary({ multi: true, default: "all", options: [] }, ""),
    multiSummary({ key: "reset", multi: true, default: "", options: [] }, ""),
    multiSummary({ key: "x", multi: true, default: "", options: [] }, ""),
    vipBadge({ minVip: 0, allowed: true }),
    needVip({ minVip: 4 }),
    picksText(["q"], [{ id: "q", name: "Q", allowed: true }]).count,
    runButton({ count: 0, targets: ["a"], busy: false, state: {} }).label,
    runButton({ count: 2, targets: ["a"], busy: false, state: {} }).label,
    runButton({ count: 2, targets: ["a", "b"], busy: false, state: {} }).label,
    targetSummary("all", chars, "a"),
    targetSummary(["a", "b"], chars, "a"),
    savePreset(Array.from({ length: 8 }, (_, i) => ({ name: "p" + i, kinds: ["q"] })), "x", ["q"]).error,
    loadPreset({ name: "Sáng", kinds: [] }, []).error,
    runLogNotes({ logs: [{ t: 1 }], dropped: 3 }, 5).more,
    runLogNotes({ logs: [] }, 5).more,
    runLogNotes({ logs: [] }, 0).more,
    boardModel({ instances: [{ id: "a", username: "a" }, { id: "b", username: "b" }] }).head,
    boardModel({ instances: [{ id: "a", username: "a" }, { id: "b", username: "b" }] }).rows[0].line.text,
  ];

  test.each(built)("%s", (vi) => {
    expect(en(vi)).not.toBe(vi);
  });

  test.each([
    ["▶ Chạy 3 mục × 2", "▶ Run 3 items × 2"],
    ["▶ Chạy 3 mục", "▶ Run 3 items"],
    ['Chuỗi "Sáng" không có việc nào tài khoản này dùng được.', 'Chain "Sáng" has no task this account can use.'],
    ["Cần VIP 12 trở lên", "Needs VIP 12 or higher"],
  ])("numbers and names stay in place: %s", (vi, want) => {
    expect(en(vi)).toBe(want);
  });
});
