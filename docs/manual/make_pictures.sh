#!/bin/sh
# Makes the manual's pictures from the panel as the instrument paints it:
# one snapshot at 1600 x 850 (factory memory M1, a few keys held), the whole
# panel with its sections outlined and named, a close-up of each section
# cut out at the section's rectangle and enlarged, and each popup opened by its
# button (the memory panel with the factory bank, as a first start shows it;
# the MIDI INPUT popup with stand-in device names, as no real device is read).
#
#   docs/manual/make_pictures.sh [BIN_DIR]     (BIN_DIR defaults to build/bin)
#
# Needs ImageMagick's convert and the DejaVu fonts (scripts/install-deps.sh).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-$here/../../build/bin}
snapshot=$bin/talvane-snapshot
out=$here/images
if [ ! -x "$snapshot" ]; then
    echo "make_pictures.sh: $snapshot not found (build the talvane-snapshot target first)" >&2
    exit 2
fi
command -v convert > /dev/null || { echo "make_pictures.sh: ImageMagick's convert is missing" >&2; exit 2; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM HUP
mkdir -p "$out"
font=DejaVu-Sans-Bold

# Every picture is written to the temporary folder first and moved into place
# only when all of them are made, so a failure leaves the old set whole.
"$snapshot" --snapshot "$tmp/panel.png" --memory 1 --keys 48,55,60,63,67,79
cp "$tmp/panel.png" "$tmp/out-panel.png"

# The section rectangles at 1600 x 850: the panel area starts at (76, 76),
# columns are 137 px wide with 8 px gaps (x = 76 + 145 k); the VCO row is
# 120 px high at y 76, the VCF row 200 at y 204, the VCA row 160 at y 412, the
# bottom strip's upper band 95 at y 580 and its lower band 99 at y 675.
# name x y w h enlargement(%) label
cat > "$tmp/sections" <<'LIST'
topbar-left 24 24 326 32 150 CREDITS, DOCS and the memory in view
topbar-oscillators 738 24 244 32 150 The OSCILLATORS switch
topbar-right 988 24 584 32 150 MIDI device, MIDI, OCT, COPY, NOISE, CHO, REV, MEM
vco-standard 76 76 137 120 250 Standard VCO (VCO 4, 3, 2)
vco-double 511 76 282 120 200 Double VCO (VCO 1)
vcf 76 204 137 200 200 VCF
modulators 656 204 282 200 200 Modulators
vca 76 412 137 160 200 VCA
rhythm-controls 656 412 282 160 200 Rhythm volume, tempo, instruments
priority-left 221 580 282 95 200 Left voice priority
rhythm-strip 511 580 572 95 170 Rhythm start, stop, styles, touch
priority-right 1091 580 282 95 200 Right voice priority
general-pitch 76 675 137 99 250 General pitch and noise
keyboard 221 681 1158 87 100 Keyboard display
power 1387 675 137 99 250 Power
LIST

while read -r name x y w h scale label; do
    convert "$tmp/panel.png" -crop "${w}x${h}+${x}+${y}" +repage \
        -filter Lanczos -resize "${scale}%" -strip "$tmp/out-$name.png"
done < "$tmp/sections"

# The labelled panel: the groups of sections outlined, each named in a tag.
# x y w h tag-x tag-y label
cat > "$tmp/labels" <<'LIST'
24 24 326 32 358 30 Top bar: CREDITS, DOCS, memory
738 24 244 32 738 58 Top bar: OSCILLATORS switch
988 24 584 32 988 58 Top bar: MIDI device and popups
76 76 427 120 84 178 Left VCOs 4, 3, 2
511 76 282 120 519 178 Left double VCO 1
801 76 282 120 809 178 Right double VCO 1
1091 76 427 120 1099 178 Right VCOs 2, 3, 4
76 204 572 200 84 386 Left VCFs 4, 3, 2, 1
656 204 282 200 664 386 Modulators
946 204 572 200 954 386 Right VCFs 1, 2, 3, 4
76 412 572 160 84 554 Left VCAs 4, 3, 2, 1
656 412 282 160 664 554 Rhythm controls
946 412 572 160 954 554 Right VCAs 1, 2, 3, 4
221 580 282 95 229 657 Left priority, POLY/MONO
511 580 572 95 519 657 Rhythm strip
1091 580 282 95 1099 657 Right priority, POLY/MONO
76 675 137 99 84 756 Pitch, noise
221 681 1158 87 229 750 Keyboard display
1387 675 137 99 1395 756 Power
LIST

set --
while read -r x y w h tx ty label; do
    set -- "$@" -fill none -stroke '#ffb000' -strokewidth 3 \
        -draw "rectangle $x,$y $((x + w - 1)),$((y + h - 1))"
done < "$tmp/labels"
convert "$tmp/panel.png" "$@" "$tmp/outlined.png"

set --
while read -r x y w h tx ty label; do
    set -- "$@" -stroke none -fill '#1b1b1bdd' \
        -draw "roundrectangle $((tx - 4)),$((ty - 2)) $((tx + 7 * ${#label} + 8)),$((ty + 15)) 4,4" \
        -fill '#ffc640' -annotate "+$tx+$((ty + 12))" "$label"
done < "$tmp/labels"
convert "$tmp/outlined.png" -font "$font" -pointsize 12 "$@" -strip "$tmp/out-panel-labelled.png"

# The popups, each opened by a click on its top-bar button (anchored to the
# right edge: x = 1600 - distance + 27, y = 40) and cut out where the picture
# differs from the closed panel (painted with the same options), with a margin;
# and the lens over a VCA.
#   popup NAME DISTANCE-FROM-RIGHT [SNAPSHOT OPTION]...
popup() {
    name=$1 distance=$2
    shift 2
    "$snapshot" --snapshot "$tmp/$name-closed.png" --memory 1 --keys 48,55,60,63,67,79 "$@"
    "$snapshot" --snapshot "$tmp/$name.png" --memory 1 --keys 48,55,60,63,67,79 "$@" \
        --click "$((1600 - distance + 27)),40"
    box=$(convert "$tmp/$name-closed.png" "$tmp/$name.png" -compose difference -composite \
        -colorspace gray -threshold 4% -format '%@' info:)
    w=${box%%x*}; rest=${box#*x}; h=${rest%%+*}; rest=${rest#*+}; x=${rest%%+*}; y=${rest#*+}
    x=$((x > 12 ? x - 12 : 0)); y=$((y > 12 ? y - 12 : 0))
    convert "$tmp/$name.png" -crop "$((w + 24))x$((h + 24))+$x+$y" +repage -strip "$tmp/out-$name.png"
}
popup popup-octave 396
popup popup-copy 334
popup popup-noise 272
popup popup-chorus 210
popup popup-reverb 148
popup popup-memory 86
# Stand-in names: the snapshot tool never reads the system's MIDI devices.
# The first is shown connected, as a start connects the remembered device.
popup popup-midi 458 --midi-device "USB MIDI Keyboard" --midi-device "Midi Through Port-0" \
    --midi-device "Stage Piano MIDI 1" --midi-device "MIDI Interface Port 1" \
    --midi-device "MIDI Interface Port 2" --midi-device "Drum Pads MIDI 1"
"$snapshot" --snapshot "$tmp/lens.png" --memory 1 --right-click 144,492
convert "$tmp/lens.png" -filter Lanczos -resize 60% -strip "$tmp/out-lens.png"
for f in "$tmp"/out-*.png; do
    name=$(basename "$f")
    mv "$f" "$out/${name#out-}"
done
echo "pictures written to $out"
