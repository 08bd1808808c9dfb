// JSON with 64-bit integers. The service numbers its assistant runs with integers that
// may lie beyond 2^53, which a plain parse would round to a neighbouring value; such
// integers are kept as their digits in a string.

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
