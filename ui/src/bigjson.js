// JSON with 64-bit integers. The service numbers some records (history runs) with
// integers beyond 2^53, which a plain parse would round to a neighbouring value; such
// integers are kept as their digits in a string, and sent back as bare digits.

const SAFE_DIGITS = 15; // every integer of at most 15 digits is exact in a double

// Parses JSON text; integers that a double cannot hold exactly become digit strings.
export function parseJSON(text) {
  let out = "";
  let from = 0;
  let i = 0;
  const n = text.length;
  while (i < n) {
    const c = text[i];
    if (c === '"') {
      // skip the string, escapes included
      i++;
      while (i < n && text[i] !== '"') i += text[i] === "\\" ? 2 : 1;
      i++;
      continue;
    }
    if (c === "-" || (c >= "0" && c <= "9")) {
      const m = /^-?\d+(\.\d+)?([eE][+-]?\d+)?/.exec(text.slice(i, i + 400));
      const token = m ? m[0] : c;
      const digits = token.replace("-", "").length;
      if (m && !m[1] && !m[2] && digits > SAFE_DIGITS && !Number.isSafeInteger(Number(token))) {
        out += text.slice(from, i) + '"' + token + '"';
        from = i + token.length;
      }
      i += token.length;
      continue;
    }
    i++;
  }
  return JSON.parse(from === 0 ? text : out + text.slice(from));
}

// A value to send as a JSON integer: a number, or the digits of a big one.
export function bigInt(value) {
  if (typeof value === "string" && /^-?\d+$/.test(value)) return new BigDigits(value);
  return value;
}

class BigDigits {
  constructor(digits) {
    this.digits = digits;
  }
}

const MARK = "\u0000big:";

// Like JSON.stringify, with bigInt() values written as bare digits.
export function stringifyJSON(value) {
  const text = JSON.stringify(value, (_, v) => (v instanceof BigDigits ? MARK + v.digits + "\u0000" : v));
  return text === undefined ? text : text.replace(/"\\u0000big:(-?\d+)\\u0000"/g, "$1");
}

// Orders ids that are numbers or digit strings, largest first.
export function compareIdsDesc(a, b) {
  const x = toBig(a);
  const y = toBig(b);
  if (x === null || y === null) return (x === null) - (y === null);
  return x > y ? -1 : x < y ? 1 : 0;
}

function toBig(v) {
  if (typeof v === "number" && Number.isInteger(v)) return BigInt(v);
  if (typeof v === "string" && /^-?\d+$/.test(v)) return BigInt(v);
  return null;
}
