// node compress.mjs <dist folder>
// Writes NAME.gz beside each text file of the built page whose gzip form is at least a tenth smaller.
// The launcher serves it to clients that accept gzip and the original bytes to the others.
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { constants, gzipSync } from "node:zlib";

const text = /\.(html|js|css|svg|json|txt)$/;
function walk(dir) {
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.isDirectory()) walk(p);
    else if (text.test(e.name)) {
      const raw = readFileSync(p);
      // Node writes no file name and a zero time in the header: the same page gives the same bytes.
      const gz = gzipSync(raw, { level: constants.Z_BEST_COMPRESSION, memLevel: 9 });
      if (gz.length * 10 <= raw.length * 9) writeFileSync(p + ".gz", gz);
    }
  }
}
walk(process.argv[2]);
