#!/usr/bin/env bash
# Draws the maker's logo of KP-Zentrovia (640 x 339 PNG) into
# resources/ZIRIDIVAZID, where it is compiled in as ":/ZIRIDIVAZID".
# A dark badge reads on the light and the dark skins alike: gradient square
# with a pulse trace and a dot, the product name and the maker below.
# Needs ImageMagick 6 ("convert") and the DejaVu fonts.
set -euo pipefail
cd "$(dirname "$0")/.."

out=resources/ZIRIDIVAZID
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
book=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Badge: rounded rectangle, navy to petrol from top to bottom.
convert -size 640x339 xc:none \
  \( -size 636x335 gradient:'#14233f-#0f5e6b' \) -geometry +2+2 -composite \
  \( -size 640x339 xc:black -fill white \
     -draw 'roundrectangle 2,2 637,336 46,46' \) \
  -alpha off -compose CopyOpacity -composite "$tmp/badge.png"

# Mark: a square with its own gradient, a pulse trace and the probe dot.
convert -size 190x190 gradient:'#2ea8ff-#18d1a0' \
  \( -size 190x190 xc:black -fill white \
     -draw 'roundrectangle 0,0 189,189 34,34' \) \
  -alpha off -compose CopyOpacity -composite \
  -compose Over -fill none -stroke white -strokewidth 11 \
  -draw 'stroke-linejoin round stroke-linecap round
         polyline 18,104 58,104 76,62 100,150 122,40 140,104 152,104' \
  -fill white -stroke none -draw 'circle 166,104 166,90' \
  "$tmp/mark.png"

convert "$tmp/badge.png" \
  "$tmp/mark.png" -geometry +34+74 -composite \
  -font "$bold" -pointsize 66 -fill white \
  -annotate +248+150 'KP-' \
  -annotate +248+226 'Zentrovia' \
  -fill '#8fe3d0' -stroke none -draw 'rectangle 250,250 600,254' \
  -font "$book" -pointsize 27 -fill '#cfe6f5' \
  -annotate +250+296 'Kaspera Prozesstechnik' \
  -strip "PNG32:$out"

echo "wrote $out ($(identify -format '%wx%h' "$out"))"
