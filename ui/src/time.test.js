import { describe, expect, test } from "vitest";
import { relativeTime, shareTime } from "./time.js";

const NOW = 1_790_000_000; // 2026-09-21 14:13:20 UTC

describe("relativeTime", () => {
  test.each([
    [0, "chưa dùng"],
    [undefined, "chưa dùng"],
    [null, "chưa dùng"],
    [NOW, "vừa xong"],
    [NOW + 30, "vừa xong"], // a clock a little ahead
    [NOW - 59, "vừa xong"],
    [NOW - 60, "1 phút trước"],
    [NOW - 3599, "59 phút trước"],
    [NOW - 3600, "1 giờ trước"],
    [NOW - 86399, "23 giờ trước"],
    [NOW - 86400, "1 ngày trước"],
    [NOW - 30 * 86400 + 1, "29 ngày trước"],
  ])("%s", (at, want) => {
    expect(relativeTime(at, NOW, "vi-VN")).toBe(want);
  });

  test("thirty days and more show the local date", () => {
    expect(relativeTime(NOW - 30 * 86400, NOW, "vi-VN")).toBe("22/8/2026");
    expect(relativeTime(NOW - 30 * 86400, NOW, "en-GB")).toBe("22/08/2026");
  });
});

describe("shareTime", () => {
  test.each([
    [undefined, "chưa dùng"],
    [null, "chưa dùng"],
    ["", "chưa dùng"],
    [0, "chưa dùng"],
    [1_790_000_000, "21/09/2026, 14:13"],
    [1_790_000_000_000, "21/09/2026, 14:13"],
    ["2026-09-21T14:13:20Z", "21/09/2026, 14:13"],
    ["hôm qua", "hôm qua"],
    [true, "true"],
  ])("%j", (value, want) => {
    expect(shareTime(value, "en-GB")).toBe(want);
  });

  test("seconds and milliseconds of one instant read the same", () => {
    for (const locale of ["vi-VN", "en-GB"]) {
      expect(shareTime(1_700_000_123, locale)).toBe(shareTime(1_700_000_123_000, locale));
    }
  });

  test("the 10^12 boundary separates seconds from milliseconds", () => {
    // just below: seconds, tens of thousands of years ahead; at it: milliseconds, in 2001
    expect(shareTime(1e12, "en-GB")).toBe("09/09/2001, 01:46");
    expect(shareTime(1e12 - 1, "en-GB")).not.toContain("2001");
  });
});
