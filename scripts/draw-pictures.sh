#!/usr/bin/env bash
# Regenerates the program's pictures from their SVG sources:
#   images/src/NAME.svg          -> images/NAME.png
#   graphics/src/working.svg     -> graphics/working.gif (the busy animation, 12 frames)
#   graphics/src/NAME.svg        -> graphics/NAME.bmp    (the grid's header pictures, with alpha)
# Usage: scripts/draw-pictures.sh [--sheet FILE.png]
#   --sheet also writes a contact sheet of every picture, for looking at them all at once.
# Needs rsvg-convert (Debian librsvg2-bin) and ImageMagick (Debian imagemagick); installs them
# with apt-get when they are missing.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
sheet=""
if [ "${1:-}" = "--sheet" ]; then
  sheet="${2:?--sheet needs a file name}"
fi

# The first command on the path named convert is not always ImageMagick's, so each candidate
# is asked who it is.
find_magick() {
  local c
  for c in magick /usr/bin/convert convert; do
    if command -v "$c" >/dev/null 2>&1 && "$c" -version 2>/dev/null | grep -q ImageMagick; then
      echo "$c"
      return 0
    fi
  done
  return 1
}

magick_cmd="$(find_magick || true)"
if ! command -v rsvg-convert >/dev/null 2>&1 || [ -z "$magick_cmd" ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends librsvg2-bin imagemagick
  magick_cmd="$(find_magick)"
fi
montage_cmd=montage
if [ "$(basename "$magick_cmd")" = magick ]; then montage_cmd="magick montage"; fi

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# The generated files must not change when nothing in their sources did.
strip=(-define png:exclude-chunks=date,time +set date:create +set date:modify)

for svg in "$root"/images/src/*.svg; do
  name="$(basename "$svg" .svg)"
  rsvg-convert -o "$root/images/$name.png" "$svg"
done

for svg in "$root"/graphics/src/*.svg; do
  name="$(basename "$svg" .svg)"
  if [ "$name" = working ]; then
    frames=()
    for i in $(seq 0 11); do
      sed "s/rotate(0 16 16)/rotate($((i * 30)) 16 16)/" "$svg" >"$tmp/frame.svg"
      rsvg-convert -o "$tmp/frame$(printf %02d "$i").png" "$tmp/frame.svg"
      frames+=("$tmp/frame$(printf %02d "$i").png")
    done
    # GIF keeps one transparent colour: half-covered edge pixels become either solid or clear.
    $magick_cmd -delay 8 -dispose Background "${frames[@]}" -channel A -threshold 50% +channel \
      -loop 0 "$root/graphics/$name.gif"
  else
    rsvg-convert -o "$tmp/$name.png" "$svg"
    # 32-bit BMP with a version-4 header, which carries the alpha mask.
    $magick_cmd "$tmp/$name.png" -define bmp:format=bmp4 "BMP:$root/graphics/$name.bmp"
  fi
done

if [ -n "$sheet" ]; then
  files=("$root"/images/*.png "$root"/graphics/*.bmp "$root/graphics/working.gif[0]")
  # shellcheck disable=SC2086
  $montage_cmd -font DejaVu-Sans -pointsize 11 -label "%t" "${files[@]}" -background '#e8e8e8' -geometry '128x128>+8+8' -tile 6x \
    "${strip[@]}" "$sheet"
fi
