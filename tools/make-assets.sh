#!/usr/bin/env bash
# Regenerates the pictures and sounds the program carries (assets/) from
# Debian's ImageMagick, sox and the Noto CJK font. Deterministic: the same
# tools give the same files. Usage: tools/make-assets.sh
set -euo pipefail
cd "$(dirname "$0")/.."
out=assets
convert=/usr/bin/convert   # ImageMagick itself, not a stand-in of the same name
font=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
for tool in "$convert" sox python3; do
    command -v "$tool" >/dev/null || { echo "make-assets: $tool is missing (apt-get install imagemagick sox python3)" >&2; exit 1; }
done
[ -f "$font" ] || { echo "make-assets: $font is missing (apt-get install fonts-noto-cjk)" >&2; exit 1; }
strip=(-strip +set date:create +set date:modify -define png:exclude-chunks=date,time)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Window background, 650 x 433 JPEG: a deep blue band that fades to light.
"$convert" -size 650x433 gradient:'#0b3d91'-'#5fa8e8' \
    -fill '#ffffff22' -draw 'circle 560,60 640,60' -draw 'circle 90,380 150,380' \
    "${strip[@]}" -quality 90 "$out/background.jpg"

# Program icon, one 64 x 64 image in 32-bit colour.
"$convert" -size 64x64 xc:none -fill '#1f4e79' -draw 'roundrectangle 2,2 61,61 12,12' \
    -fill white -font "$font" -pointsize 40 -gravity center -annotate +0+0 'Q' \
    "${strip[@]}" -define bmp:format=bmp4 "$tmp/icon.png"
"$convert" "$tmp/icon.png" -define icon:auto-resize=64 "$out/icon.ico"

# The same icon for the desktop's menus, drawn anew at each hicolor size so
# small ones stay sharp: assets/icons/N.png.
mkdir -p "$out/icons"
for size in 16 24 32 48 64 128 256; do
    r=$(( size * 12 / 64 )) m=$(( size * 2 / 64 )) e=$(( size - 1 - size * 2 / 64 ))
    "$convert" -size ${size}x${size} xc:none -fill '#1f4e79' -draw "roundrectangle $m,$m $e,$e $r,$r" \
        -fill white -font "$font" -pointsize $(( size * 40 / 64 )) -gravity center -annotate +0+0 'Q' \
        "${strip[@]}" "$out/icons/$size.png"
done

# Delete-address button: grey disc (normal, JPEG) and red disc (hot and pressed, PNG), white cross.
disc() {
    "$convert" -size 24x24 xc:white -fill "$1" -draw 'circle 11.5,11.5 11.5,1' \
        -stroke white -strokewidth 2 -draw 'line 7,7 16,16' -draw 'line 16,7 7,16' "${strip[@]}" "$2"
}
disc '#9a9a9a' "$out/delete-normal.jpg"
disc '#d9363e' "$out/delete-hot.png"

# Hint picture, 600 x 169 GIF with 2 frames: a figure that points, and the invitation to click.
hint_frame() {
    "$convert" -size 600x169 xc:'#fff8d6' \
        -fill '#f4b400' -draw 'circle 85,70 85,30' -fill '#333333' -draw 'circle 72,62 72,57' -draw 'circle 98,62 98,57' \
        -fill none -stroke '#333333' -strokewidth 3 -draw 'arc 68,72 102,92 20,160' \
        -stroke '#f4b400' -strokewidth 8 -draw "line 120,100 $1,100" -stroke none \
        -fill '#c0392b' -font "$font" -pointsize 44 -annotate +210+110 '点击这里 →' "${strip[@]}" "$2"
}
hint_frame 160 "$tmp/hint-1.gif"
hint_frame 190 "$tmp/hint-2.gif"
"$convert" -delay 50 -loop 0 "$tmp/hint-1.gif" "$tmp/hint-2.gif" "${strip[@]}" "$out/hint.gif"

# Loading picture, 565 x 565 GIF with 121 frames: a dial whose hand turns 3 degrees a frame.
"$convert" -size 565x565 xc:white -fill none -stroke '#1f4e79' -strokewidth 18 -draw 'circle 282,282 282,40' \
    -stroke '#9dc3e6' -strokewidth 10 -draw 'circle 282,282 282,80' "$tmp/dial.png"
"$convert" -size 565x565 xc:none -stroke '#d9363e' -strokewidth 22 -draw 'line 282,282 282,70' "$tmp/hand.png"
frames=()
for i in $(seq 0 120); do
    "$convert" "$tmp/dial.png" \( "$tmp/hand.png" -background none -distort SRT "$((i * 3))" \) -composite \
        -colors 16 "$tmp/frame-$i.gif"
    frames+=("$tmp/frame-$i.gif")
done
"$convert" -delay 4 -loop 0 "${frames[@]}" -layers Optimize "${strip[@]}" "$out/loading.gif"

# Start-up sounds: mono 16-bit PCM at 16 000 samples per second.
# The first: a rising two-note chime, 42 240 samples (data 84 480 bytes, "fmt " 16 bytes).
sox -R -D -n -r 16000 -c 1 -b 16 "$out/startup.wav" synth 2.64 sine 660-1320 \
    fade q 0.02 2.64 0.6 vol 0.4 trim 0 2.64
# The second: a softer three-note phrase, 88 080 samples (data 176 160 bytes) with an 18-byte "fmt " chunk.
sox -R -D -n -r 16000 -c 1 -b 16 -t raw "$tmp/second.raw" synth 5.505 sine 523-784 \
    fade q 0.02 5.505 1.0 vol 0.3 trim 0 5.505
python3 tools/pcm-to-wave.py "$tmp/second.raw" "$out/second.wav" --format-chunk 18
ls -l "$out"
