#!/usr/bin/env bash
# Makes images/default.png (256x256) and images/default.ico (16 to 256 pixels) from
# images/default.svg. Needs rsvg-convert (librsvg2-bin) and icotool (icoutils); the build
# does not, it uses the files made here.
set -euo pipefail
cd "$(dirname "$0")/../images"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sizes=(16 24 32 48 64 128 256)
for s in "${sizes[@]}"; do
  rsvg-convert -w "$s" -h "$s" default.svg -o "$tmp/$s.png"
done
cp "$tmp/256.png" default.png
# The large size stays PNG-compressed inside the icon; the small ones are plain bitmaps.
icotool -c -o default.ico $(for s in "${sizes[@]}"; do
  if [ "$s" -ge 256 ]; then echo "-r $tmp/$s.png"; else echo "$tmp/$s.png"; fi
done)
