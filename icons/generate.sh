#!/bin/sh
# Regenerates every package icon from icons/icon.svg. Run by hand after editing
# the SVG and commit the results; the build only reads the generated files.
#
# Needs Debian's librsvg2-bin (rsvg-convert), icoutils (icotool) and
# icnsutils (png2icns). rsvg-convert writes 8-bit RGBA PNGs directly, and
# icotool --raw stores each size as a PNG inside the ICO (ImageMagick 6 would
# store the small sizes as BMPs).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
svg="$here/icon.svg"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

render() { rsvg-convert --width "$1" --height "$1" --format png "$svg" --output "$2"; }

for size in 16 24 32 48 64 128 256 512; do
  render "$size" "$tmp/$size.png"
done

cp "$tmp/32.png" "$here/32x32.png"
cp "$tmp/128.png" "$here/128x128.png"
cp "$tmp/256.png" "$here/128x128@2x.png"

# The page's favicon: 32 first (what a tab shows), then the rest.
icotool --create --output="$tmp/icon.ico" \
  --raw="$tmp/32.png" --raw="$tmp/16.png" --raw="$tmp/24.png" \
  --raw="$tmp/48.png" --raw="$tmp/64.png" --raw="$tmp/256.png"
cp "$tmp/icon.ico" "$here/icon.ico"
mkdir -p "$here/../web/public"
cp "$tmp/icon.ico" "$here/../web/public/icon.ico"

png2icns "$here/icon.icns" "$tmp/16.png" "$tmp/32.png" "$tmp/48.png" \
  "$tmp/128.png" "$tmp/256.png" "$tmp/512.png" >/dev/null
