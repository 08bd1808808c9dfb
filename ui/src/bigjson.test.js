import { describe, expect, test } from "vitest";
import { bigInt, compareIdsDesc, parseJSON, stringifyJSON } from "./bigjson.js";

describe("parseJSON", () => {
  test.each([
    ["an id beyond 2^53 keeps its digits", '{"id":9007199254740993}', { id: "9007199254740993" }],
    ["a negative one too", '[-9007199254740993]', ["-9007199254740993"]],
    ["the largest 64-bit integer", "[9223372036854775807]", ["9223372036854775807"]],
    ["a safe integer stays a number", '{"id":9007199254740991,"t":1765000000}', { id: 9007199254740991, t: 1765000000 }],
    ["fractions and exponents stay numbers", "[12345678901234567.5,1e300]", [12345678901234567.5, 1e300]],
    ["digits inside strings are left alone", '{"text":"run 9007199254740993 \\" 9007199254740995"}', { text: 'run 9007199254740993 " 9007199254740995' }],
    ["a string ending in an escaped backslash", '["a\\\\",9007199254740993]', ["a\\", "9007199254740993"]],
    ["keys that look like numbers", '{"9007199254740993":1}', { "9007199254740993": 1 }],
  ])("%s", (_, text, want) => {
    expect(parseJSON(text)).toEqual(want);
  });

  test("bad JSON still fails", () => {
    expect(() => parseJSON("{nope")).toThrow();
  });
});

describe("stringifyJSON", () => {
  test("big ids go back as bare digits, other strings untouched", () => {
    const text = stringifyJSON({ id: "owned:an", run: bigInt("9007199254740993"), note: "9007199254740993" });
    expect(text).toBe('{"id":"owned:an","run":9007199254740993,"note":"9007199254740993"}');
  });

  test("numbers pass through bigInt unchanged", () => {
    expect(stringifyJSON({ run: bigInt(17) })).toBe('{"run":17}');
  });
});

test("ids order largest first across numbers and digit strings", () => {
  const ids = [5, "9007199254740993", 17, "9007199254740992", "x"];
  expect(ids.sort(compareIdsDesc)).toEqual(["9007199254740993", "9007199254740992", 17, 5, "x"]);
});
