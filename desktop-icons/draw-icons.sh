#!/usr/bin/env bash
# Draws the packaging icons: a deep-teal rounded square with a white "S" and a light dot.
# Needs ImageMagick and the DejaVu fonts. Run from anywhere; writes next to this script.
set -euo pipefail
cd "$(dirname "$0")"
master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT

# 1024x1024 master: drawn once, every size is scaled from it so they agree.
convert -size 1024x1024 xc:none \
  -fill '#0d5c63' -draw 'roundrectangle 48,48 975,975 200,200' \
  -font DejaVu-Sans-Bold -pointsize 760 -fill '#ffffff' -gravity center -annotate +0+10 'S' \
  -gravity northwest -fill '#7fd6cf' -draw 'circle 790,790 790,738' \
  "$master"

for size in 32 128 256 512; do
  convert "$master" -filter Lanczos -resize ${size}x${size} -strip "PNG32:png-$size.tmp"
done
mv png-32.tmp 32x32.png
mv png-128.tmp 128x128.png
mv png-256.tmp 128x128@2x.png
mv png-512.tmp icon.png
convert "$master" -define icon:auto-resize=256,128,64,48,32,16 icon.ico
