import { describe, expect, test } from "vitest";
import { ExactInteger, compareIdsDesc, parseJSON, stringifyJSON } from "./exactjson.js";

const exact = (text) => new ExactInteger(text);

describe("parseJSON", () => {
  test.each([
    ["an id beyond 2^53 keeps its digits", '{"id":9007199254740993}', { id: exact("9007199254740993") }],
    ["a negative one too", "[-9007199254740993]", [exact("-9007199254740993")]],
    ["the largest 64-bit integer", "[9223372036854775807]", [exact("9223372036854775807")]],
    ["an integer beyond 64 bits", "[12345678901234567890123]", [exact("12345678901234567890123")]],
    ["2^60 is a double but writes back as 1152921504606847000", "[1152921504606846976]", [exact("1152921504606846976")]],
    ["-0 would write back as 0", "[-0]", [exact("-0")]],
    ["integers that write back the same stay numbers", '{"id":9007199254740991,"t":1765000000,"p":9007199254740992}', { id: 9007199254740991, t: 1765000000, p: 9007199254740992 }],
    ["fractions and exponents stay numbers", "[12345678901234567.5,1e300,1.50e3,-2.5E-3,1.0]", [12345678901234567.5, 1e300, 1500, -0.0025, 1]],
    ["digits inside strings are left alone", '{"text":"run 9007199254740993 \\" 9007199254740995"}', { text: 'run 9007199254740993 " 9007199254740995' }],
    ["a string ending in an escaped backslash", '["a\\\\",9007199254740993]', ["a\\", exact("9007199254740993")]],
    ["keys that look like numbers", '{"9007199254740993":1}', { "9007199254740993": 1 }],
  ])("%s", (_, text, want) => {
    expect(parseJSON(text)).toStrictEqual(want);
  });

  test.each(['{"a":[1,-2.5e-3,true,false,null,"x\\u00e9\\n\\/"],"b":{}}', "[]", '"s"', "0", ' { "id" : [1, {"id":{"z":1}}] } ', '{"__proto__":{"x":1},"a":1,"a":2}'])(
    "without big integers it reads and writes as JSON does: %s",
    (text) => {
      const plain = JSON.parse(text);
      const parsed = parseJSON(text);
      expect(parsed).toStrictEqual(plain);
      expect(Object.getPrototypeOf(parsed)).toBe(Object.getPrototypeOf(plain));
      expect(stringifyJSON(parsed)).toBe(JSON.stringify(plain));
    },
  );

  test.each(["", "{", '{"id":}', "[1,]", "01", "-", "1.", '"\\x"', '{"a":1} x', "tru", "[truex]", '"a\nb"', '"open', '"open\\', "{'a':1}"])("malformed %j is refused like JSON.parse refuses it", (bad) => {
    expect(() => parseJSON(bad)).toThrow(SyntaxError);
    expect(() => JSON.parse(bad)).toThrow(SyntaxError);
  });
});

describe("stringifyJSON", () => {
  test.each([
    ["share keys, big and small", '{"ok":true,"keys":[{"id":12345678901234567890123,"label":"a"},{"id":17,"label":"b"},{"id":"k-7"}]}'],
    ["run ids around 2^53", "[9007199254740991,9007199254740992,9007199254740993,-9223372036854775808,-0]"],
  ])("what was read goes back byte for byte: %s", (_, text) => {
    expect(stringifyJSON(parseJSON(text))).toBe(text);
  });

  test("a kept id in a request is written as the number it came as", () => {
    const [key] = parseJSON('[{"id":12345678901234567890123}]');
    expect(stringifyJSON({ id: "owned:erin", keyId: key.id, gone: undefined, list: [undefined, key.id] })).toBe(
      '{"id":"owned:erin","keyId":12345678901234567890123,"list":[null,12345678901234567890123]}',
    );
  });
});

test("an exact integer shows as its digits", () => {
  const { id } = parseJSON('{"id":9007199254740993}');
  expect([String(id), `${id}`, "#" + id]).toEqual(["9007199254740993", "9007199254740993", "#9007199254740993"]);
});

test("ids order largest first across numbers and exact integers", () => {
  const ids = parseJSON('[5,9007199254740992,17,9007199254740993,"x",18446744073709551616,-9007199254740993]');
  expect(ids.sort(compareIdsDesc).map(String)).toEqual(["18446744073709551616", "9007199254740993", "9007199254740992", "17", "5", "-9007199254740993", "x"]);
});
