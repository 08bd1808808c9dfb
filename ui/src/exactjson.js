// JSON whose integers stay exact. The service numbers share keys and assistant runs with 64-bit
// integers, which a JavaScript number rounds beyond 2^53, and the launcher needs them back byte for
// byte. So an integer that a number would not write back as the same text is read as an
// ExactInteger holding that text, and written back as it.
//
// Numbers with a fraction or an exponent are read as numbers, as JSON.parse reads them: they are
// doubles by their own writing (the launcher writes 1.0 and 1e-07 where this page writes 1 and
// 1e-7, the same values to any reader), and the views compute with them.

// An integer as its source text. String(x) gives the digits, Number(x) the nearest double.
export class ExactInteger {
  constructor(text) {
    this.text = text;
  }

  toString() {
    return this.text;
  }
}

const NUMBER = /-?(?:0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?/y;
const WORDS = [
  ["true", true],
  ["false", false],
  ["null", null],
];

// Parses JSON text like JSON.parse, with integers as above. Throws SyntaxError on malformed input.
export function parseJSON(text) {
  let i = 0;

  const fail = (what) => {
    throw new SyntaxError(`${what} at position ${i}`);
  };
  const space = () => {
    for (let c = text[i]; c === " " || c === "\n" || c === "\r" || c === "\t"; c = text[++i]);
  };
  const expect = (c) => {
    if (text[i] !== c) fail(`expected '${c}'`);
    i++;
  };

  function value() {
    space();
    const c = text[i];
    if (c === "{") return object();
    if (c === "[") return array();
    if (c === '"') return string();
    if (c === "-" || (c >= "0" && c <= "9")) return number();
    for (const [word, v] of WORDS) {
      if (text.startsWith(word, i)) {
        i += word.length;
        return v;
      }
    }
    return fail("unexpected character");
  }

  function object() {
    expect("{");
    const out = {};
    space();
    if (text[i] === "}") return i++, out;
    for (;;) {
      space();
      const key = string();
      space();
      expect(":");
      const v = value();
      // a "__proto__" member is data, as in JSON.parse, not the object's prototype
      if (key === "__proto__") Object.defineProperty(out, key, { value: v, writable: true, enumerable: true, configurable: true });
      else out[key] = v;
      space();
      if (text[i] === "}") return i++, out;
      expect(",");
    }
  }

  function array() {
    expect("[");
    const out = [];
    space();
    if (text[i] === "]") return i++, out;
    for (;;) {
      out.push(value());
      space();
      if (text[i] === "]") return i++, out;
      expect(",");
    }
  }

  // Finds the closing quote; JSON.parse checks the escapes when there are any.
  function string() {
    if (text[i] !== '"') fail("bad string");
    let j = i + 1;
    let escaped = false;
    for (;;) {
      const c = text.charCodeAt(j);
      if (c === 0x22) break;
      if (c === 0x5c) (escaped = true), (j += 2);
      else if (c >= 0x20) j++;
      else fail("bad string"); // a control character, or the end of the text (NaN)
    }
    const quoted = text.slice(i, j + 1);
    i = j + 1;
    return escaped ? JSON.parse(quoted) : quoted.slice(1, -1);
  }

  function number() {
    NUMBER.lastIndex = i;
    const m = NUMBER.exec(text);
    if (!m) fail("bad number");
    i = NUMBER.lastIndex;
    const n = Number(m[0]);
    return m[1] === undefined && m[2] === undefined && String(n) !== m[0] ? new ExactInteger(m[0]) : n;
  }

  const v = value();
  space();
  if (i !== text.length) fail("unexpected text after the value");
  return v;
}

// JSON.stringify, except that ExactInteger values are written as their text.
export function stringifyJSON(value) {
  if (value instanceof ExactInteger) return value.text;
  if (Array.isArray(value)) return "[" + value.map((v) => (v === undefined || typeof v === "function" ? "null" : stringifyJSON(v))).join(",") + "]";
  if (value !== null && typeof value === "object") {
    const parts = [];
    for (const [k, v] of Object.entries(value)) {
      if (v === undefined || typeof v === "function") continue;
      parts.push(JSON.stringify(k) + ":" + stringifyJSON(v));
    }
    return "{" + parts.join(",") + "}";
  }
  return JSON.stringify(value);
}

// Orders ids (integer numbers or ExactIntegers) largest first; anything else goes last.
export function compareIdsDesc(a, b) {
  const x = idValue(a);
  const y = idValue(b);
  if (x === null || y === null) return (x === null) - (y === null);
  return x > y ? -1 : x < y ? 1 : 0;
}

function idValue(v) {
  if (typeof v === "number" && Number.isInteger(v)) return BigInt(v);
  if (v instanceof ExactInteger) return BigInt(v.text);
  return null;
}
