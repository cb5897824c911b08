#!/usr/bin/env bash
# Renders the drawn icons of resources/icons-src (SVG) into resources/icons as
# 32 x 32 PNG files, the size every tool-bar and menu icon of the station has.
# Needs rsvg-convert (Debian package librsvg2-bin); run it after editing an SVG.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v rsvg-convert >/dev/null || { echo "rsvg-convert is missing: apt-get install librsvg2-bin" >&2; exit 1; }
for svg in "$root"/resources/icons-src/*.svg; do
  name=$(basename "$svg" .svg)
  rsvg-convert -w 32 -h 32 -o "$root/resources/icons/$name.png" "$svg"
done
