#!/usr/bin/env bash
# Regenerates the page's committed fonts and pictures; the build uses the committed files and needs
# none of these tools. Needs Debian's fonttools, python3-brotli and webp, and ui/node_modules (npm ci).
#   scripts/make-page-assets.sh
#
# Fonts: for each family and weight the page uses, the Latin and Vietnamese files of the @fontsource
# package are merged into one and cut to the characters the page's own texts use (both languages:
# index.html, the scripts and their dictionaries), plus a margin so that names and news never fall back
# to another font: printable ASCII, Latin-1, every Vietnamese letter and the usual typographic marks.
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in pyftmerge pyftsubset cwebp node; do
  command -v "$tool" >/dev/null || { echo "make-page-assets: $tool is missing (apt-get install fonttools python3-brotli webp)" >&2; exit 1; }
done
[ -d ui/node_modules/@fontsource ] || { echo "make-page-assets: run npm ci in ui/ first" >&2; exit 1; }

margin="U+0020-007E,U+00A0-00FF,U+0102-0103,U+0110-0111,U+0128-0129,U+0168-0169,U+01A0-01A1,U+01AF-01B0"
margin+=",U+0300-0301,U+0303,U+0309,U+0323,U+1EA0-1EF9,U+20AB"
margin+=",U+2013-2014,U+2018-201A,U+201C-201E,U+2022,U+2026,U+2039-203A,U+20AC,U+2122"
# Every character of the page's sources (comments included: a few more glyphs, never one missing).
used=$(cat ui/index.html $(ls ui/src/*.js ui/src/*.css | grep -v '\.test\.js$') |
  node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>{
    const cps=[...new Set([...s].map(c=>c.codePointAt(0)))].filter(c=>c>0x7e).sort((a,b)=>a-b);
    process.stdout.write(cps.map(c=>"U+"+c.toString(16).toUpperCase()).join(","));})')

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
out=ui/src/fonts
rm -f "$out"/*.woff2
for spec in exo-2:700 exo-2:800 be-vietnam-pro:400 be-vietnam-pro:500 be-vietnam-pro:600 be-vietnam-pro:700; do
  family=${spec%:*} weight=${spec#*:}
  files=ui/node_modules/@fontsource/$family/files
  pyftmerge --output-file="$tmp/$family-$weight.ttf" \
    "$files/$family-latin-$weight-normal.woff2" "$files/$family-vietnamese-$weight-normal.woff2" 2>/dev/null
  pyftsubset "$tmp/$family-$weight.ttf" --unicodes="$margin,$used" --flavor=woff2 \
    --output-file="$out/$family-$weight.woff2"
done

(cd ui && node tools/make-images.mjs)
ls -l "$out"/*.woff2 ui/src/assets/*
