// JSON whose chosen values are kept as their source text. Share-key ids can be integers beyond what a
// JavaScript number holds exactly (2^53); the launcher needs them back byte for byte, so they are
// never turned into numbers.

// A JSON value held as its exact source text.
export class RawJSON {
  constructor(text) {
    this.text = text;
  }
}

// Parses `text` like JSON.parse, except that the values of object keys named in `rawKeys` (at any
// depth) come back as RawJSON. Throws SyntaxError on malformed input.
export function parseKeepingRaw(text, rawKeys) {
  const keep = new Set(rawKeys);
  let i = 0;

  const fail = (what) => {
    throw new SyntaxError(`${what} at position ${i}`);
  };
  const space = () => {
    while (i < text.length && " \t\n\r".includes(text[i])) i++;
  };
  const expect = (c) => {
    if (text[i] !== c) fail(`expected '${c}'`);
    i++;
  };

  // Finds the end of the value starting at `i` by parsing it, and returns [value, source text].
  function value() {
    space();
    const start = i;
    const c = text[i];
    let v;
    if (c === "{") v = object();
    else if (c === "[") v = array();
    else if (c === '"') v = string();
    else if (c === "-" || (c >= "0" && c <= "9")) v = number();
    else if (text.startsWith("true", i)) (v = true), (i += 4);
    else if (text.startsWith("false", i)) (v = false), (i += 5);
    else if (text.startsWith("null", i)) (v = null), (i += 4);
    else fail("unexpected character");
    return [v, text.slice(start, i)];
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
      const [v, source] = value();
      out[key] = keep.has(key) ? new RawJSON(source) : v;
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
      out.push(value()[0]);
      space();
      if (text[i] === "]") return i++, out;
      expect(",");
    }
  }

  function string() {
    const m = /^"(?:[^"\\\u0000-\u001f]|\\(?:["\\/bfnrt]|u[0-9a-fA-F]{4}))*"/.exec(text.slice(i));
    if (!m) fail("bad string");
    i += m[0].length;
    return JSON.parse(m[0]);
  }

  function number() {
    const m = /^-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/.exec(text.slice(i));
    if (!m) fail("bad number");
    i += m[0].length;
    return Number(m[0]);
  }

  const [v] = value();
  space();
  if (i !== text.length) fail("unexpected text after the value");
  return v;
}

// JSON.stringify that writes RawJSON values as their text, unchanged.
export function stringifyWithRaw(value) {
  if (value instanceof RawJSON) return value.text;
  if (Array.isArray(value)) return "[" + value.map((v) => (v === undefined ? "null" : stringifyWithRaw(v))).join(",") + "]";
  if (value !== null && typeof value === "object") {
    const parts = [];
    for (const [k, v] of Object.entries(value)) {
      if (v === undefined || typeof v === "function") continue;
      parts.push(JSON.stringify(k) + ":" + stringifyWithRaw(v));
    }
    return "{" + parts.join(",") + "}";
  }
  return JSON.stringify(value);
}
