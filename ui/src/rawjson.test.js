import { describe, expect, test } from "vitest";
import { RawJSON, parseKeepingRaw, stringifyWithRaw } from "./rawjson.js";

describe("values kept as their source text", () => {
  test("an id beyond 2^53 goes back exactly as it came", () => {
    const reply = '{"ok":true,"keys":[{"id":12345678901234567890123,"label":"a"},{"id":"k-7","label":"b"},{"id": 1.50e3 }]}';
    const parsed = parseKeepingRaw(reply, ["id"]);
    expect(parsed.ok).toBe(true);
    expect(parsed.keys.map((k) => k.id.text)).toEqual(["12345678901234567890123", '"k-7"', "1.50e3"]);
    expect(parsed.keys[0].label).toBe("a");
    expect(stringifyWithRaw({ id: "owned:erin", keyId: parsed.keys[0].id })).toBe('{"id":"owned:erin","keyId":12345678901234567890123}');
    expect(stringifyWithRaw({ keyId: parsed.keys[1].id })).toBe('{"keyId":"k-7"}');
  });

  test("everything else reads and writes as JSON does", () => {
    const cases = ['{"a":[1,-2.5e-3,true,false,null,"x\\u00e9\\n"],"b":{}}', "[]", '"s"', "0", ' { "id" : [1, {"id":{"z":1}}] } '];
    for (const text of cases) {
      const plain = JSON.parse(text);
      const kept = parseKeepingRaw(text, []);
      expect(kept).toEqual(plain);
      expect(stringifyWithRaw(kept)).toBe(JSON.stringify(plain));
    }
    const nested = parseKeepingRaw(' { "id" : [1, {"id":{"z":1}}] } ', ["id"]);
    expect(nested.id).toBeInstanceOf(RawJSON);
    expect(nested.id.text).toBe('[1, {"id":{"z":1}}]');
  });

  test("malformed text is refused like JSON.parse refuses it", () => {
    for (const bad of ["", "{", '{"id":}', "[1,]", "01", '"\\x"', '{"a":1} x', "tru", '"a\nb"']) {
      expect(() => parseKeepingRaw(bad, ["id"]), bad).toThrow(SyntaxError);
      expect(() => JSON.parse(bad), bad).toThrow(SyntaxError);
    }
  });
});
