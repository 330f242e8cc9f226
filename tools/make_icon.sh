#!/usr/bin/env bash
# Draws Loftline's icon: the blue ball in the air over the road, just off the ramp, with
# the next red block ahead, in the game's own colours. Writes the hicolor sizes into
# desktop/icons/ and the window's small icons into platform/window_icon.inc.
# Needs ImageMagick (convert); the output is byte-for-byte repeatable.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$here/.."
out="$root/desktop/icons"
inc="$root/platform/window_icon.inc"
command -v convert >/dev/null || { echo "make_icon: convert (ImageMagick) not found" >&2; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out"

# Drawn at 1024 and scaled down, so the edges come out smooth at every size.
# Colours: sky (0.3, 0.5, 0.8), ground, road grey 0.3, ramp (1, 0.6, 0.4), ball
# (0.2, 0.2, 1), block red.
convert -size 1024x1024 xc:none \
    -fill '#4d80cc' -draw 'roundrectangle 32,32 991,991 150,150' \
    \( -size 1024x1024 xc:none -fill '#114511' -draw 'rectangle 0,620 1024,1024' \
       \( -size 1024x1024 xc:none -fill white -draw 'roundrectangle 32,32 991,991 150,150' \) \
       -compose DstIn -composite \) -compose Over -composite \
    -fill '#4d4d4d' -draw 'polygon 32,760 991,640 991,700 32,820' \
    -fill '#ff9966' -draw 'polygon 150,746 420,712 420,560' \
    -fill '#ff0000' -draw 'polygon 760,672 900,655 900,505 760,522' \
    -fill '#ffffff' -draw 'polygon 420,560 470,470 520,405 575,365 570,390 520,430 475,490 432,560' \
    -fill '#3333ff' -draw 'circle 620,330 620,230' \
    -fill '#9999ff' -draw 'circle 590,295 590,270' \
    "$tmp/big.png"

# No time stamps or comments, so a redraw gives the same bytes.
png=(-strip -define png:exclude-chunks=date,time -define png:compression-level=9)
for size in 16 22 24 32 48 64 128 256 512; do
    mkdir -p "$out/$size"
    convert "$tmp/big.png" -filter Lanczos -resize "${size}x${size}" "${png[@]}" "PNG32:$out/$size/loftline.png"
done

# _NET_WM_ICON: for each size its width, height, then one 0xAARRGGBB per pixel, rows from the top.
{
    echo "// Made by tools/make_icon.sh; do not edit."
    for size in 16 32 64; do
        echo "$size, $size,"
        convert "$out/$size/loftline.png" -depth 8 rgba:- | od -An -v -tu1 -w4 \
            | awk '{ printf "0x%02x%02x%02x%02x,%s", $4, $1, $2, $3, (NR % 8 ? " " : "\n") }'
    done
} > "$inc"
echo "make_icon: wrote $out and $inc"
