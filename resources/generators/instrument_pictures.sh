#!/usr/bin/env bash
# Makes the two pictures of the instrument from a snapshot of the real front
# panel, so they follow the panel whenever it changes:
#   talvane.png         1254 x 1254, the splash background
#   Talvanetellato.png  1484 x 1060, the credits picture
# The panel (factory memory M1 with a chord held) is painted by
# talvane-snapshot, then set in perspective on a dark stage with a spotlight,
# a soft shadow, the front edge of the case, a faint reflection on the floor
# and a vignette, the way a photograph of it would look.
#
# Usage:
#   instrument_pictures.sh [--snapshot-tool PATH] [--out DIR]
# The snapshot tool defaults to build/bin/talvane-snapshot, the output folder
# to resources/. Needs ImageMagick (scripts/install-deps.sh installs it).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
resources="$(dirname "$here")"
root="$(dirname "$resources")"
tool="$root/build/bin/talvane-snapshot"
out="$resources"

fail() {
  echo "instrument_pictures: $*" >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case "$1" in
    --snapshot-tool) [ $# -ge 2 ] || fail "--snapshot-tool needs a path"; tool="$2"; shift 2 ;;
    --out) [ $# -ge 2 ] || fail "--out needs a folder"; out="$2"; shift 2 ;;
    *) fail "unknown option $1 (usage: $0 [--snapshot-tool PATH] [--out DIR])" ;;
  esac
done

[ -x "$tool" ] || fail "no snapshot tool at $tool (build the talvane-snapshot target first)"
[ -d "$out" ] || fail "no output folder $out"
command -v convert >/dev/null || fail "ImageMagick's convert is missing (scripts/install-deps.sh)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The panel at the window's usual size: M1, a C minor chord with a bass note
# and a high G held on the keyboard.
"$tool" --snapshot "$work/snapshot.png" --size 1600x850 --memory 1 --keys 48,55,60,63,67,79 >/dev/null ||
  fail "talvane-snapshot could not paint the panel"

# The case alone: the window's dark surround made transparent from the
# corners, then cut to the case.
convert "$work/snapshot.png" -alpha set -bordercolor 'rgb(20,20,20)' -border 1 \
  -fuzz 7% -fill none -draw 'color 0,0 floodfill' -shave 1x1 -trim +repage "$work/case.png"
read -r pw ph < <(identify -format '%w %h\n' "$work/case.png")

# Light on the case: brighter towards the back, a broad diagonal sheen, and
# the front a little in shade.
convert "$work/case.png" \
  \( -size "${pw}x${ph}" gradient:'rgb(255,255,255)-rgb(170,170,170)' \) -compose Multiply -composite \
  \( -size "${pw}x${ph}" -define gradient:angle=120 gradient:'rgba(255,255,255,0)-rgba(255,255,255,0.14)-rgba(255,255,255,0)' \
     \) -compose Screen -composite \
  \( "$work/case.png" -alpha extract \) -compose CopyOpacity -composite "$work/lit.png"

# compose W H WIDTH BOTTOM OUTPUT [EDGES]: the instrument WIDTH pixels wide at
# its front edge, which lies BOTTOM pixels from the top, on a W x H stage.
# With EDGES "black" the picture fades to black all round, so it melts into
# the dark it is drawn over.
compose() {
  local w=$1 h=$2 iw=$3 yb=$4 dest=$5 edges=${6:-}
  # The corners in perspective: seen from the front, from above and a little
  # off centre, so the back edge is shorter and the top foreshortened.
  local coords
  coords=$(awk -v w="$w" -v iw="$iw" -v yb="$yb" -v pw="$pw" -v ph="$ph" 'BEGIN {
    x3 = (w - iw) / 2; x4 = x3 + iw;          # front corners
    ih = iw * ph / pw * 0.74;                 # foreshortened depth
    yt = yb - ih;
    x1 = x3 + iw * 0.065; x2 = x4 - iw * 0.045; # back corners
    d = iw * 0.018;                           # the case front edge
    printf "%.1f %.1f %.1f %.1f %.1f %.1f %.1f %.1f\n", x1, x2, x3, x4, yt, yb, d, ih }')
  local x1 x2 x3 x4 yt yb2 d ih
  read -r x1 x2 x3 x4 yt yb2 d ih <<<"$coords"
  local yf ybot yr
  yf=$(awk -v a="$yb2" -v b="$d" 'BEGIN { printf "%.1f", a + b }')
  ybot=$(awk -v a="$yb2" -v b="$d" -v c="$ih" 'BEGIN { printf "%.1f", a + b + c }')
  yr=$(awk -v a="$yb2" 'BEGIN { printf "%.0f", a }')

  # The stage: near-black with a cool spotlight falling on the instrument
  # and a floor that catches a little of it.
  local cy
  cy=$(awk -v a="$yt" -v b="$yb2" 'BEGIN { printf "%.0f", (a + b) / 2 }')
  convert -size "${w}x${h}" xc:'rgb(6,7,9)' \
    \( -size "$((w * 3 / 2))x$((h * 6 / 5))" radial-gradient:'rgb(58,62,72)-rgb(6,7,9)' \
       -gravity center -crop "${w}x${h}+0+$((h / 2 - cy))" +repage \) -gravity northwest -compose Lighten -composite \
    \( -size "${w}x$((h - yr))" gradient:'rgb(22,23,27)-rgb(4,4,5)' \) -geometry "+0+$yr" -compose Lighten -composite \
    \( -size "$((iw * 3 / 2))x$((iw / 2))" radial-gradient:'rgb(46,48,56)-rgb(6,7,9)' \) \
       -geometry "+$(((w - iw * 3 / 2) / 2))+$((yr - iw / 4))" -compose Lighten -composite \
    "$work/stage.png"

  # The instrument's top in perspective.
  convert "$work/lit.png" -virtual-pixel transparent -background none \
    -define distort:viewport="${w}x${h}+0+0" \
    -distort Perspective "0,0 $x1,$yt  $pw,0 $x2,$yt  0,$ph $x3,$yb2  $pw,$ph $x4,$yb2" \
    "$work/top.png"

  # The front edge of the case: the top's outline pushed down, in the
  # case's colour in shade, darker towards the floor.
  local di
  di=$(awk -v a="$d" 'BEGIN { printf "%.0f", a }')
  convert "$work/top.png" -alpha extract -background 'rgb(62,29,10)' -alpha shape "$work/slab.png"
  local stack=(-size "${w}x${h}" xc:none)
  local i
  for ((i = 1; i <= di; i++)); do
    stack+=("$work/slab.png" -geometry "+0+$i" -compose Over -composite)
  done
  convert "${stack[@]}" "$work/edgeraw.png"
  convert "$work/edgeraw.png" \
    \( -size "${w}x${h}" xc:white \( -size "${w}x$((di + 2))" gradient:'rgb(255,255,255)-rgb(120,120,120)' \) \
       -geometry "+0+$yr" -compose Over -composite \) -compose Multiply -composite \
    \( "$work/edgeraw.png" -alpha extract \) -compose CopyOpacity -composite "$work/edge.png"

  # A soft shadow on the floor and a darker one where the case stands.
  convert "$work/top.png" "$work/edge.png" -compose Over -composite -alpha extract \
    -fill black -colorize 0 "$work/mask.png"
  convert -size "${w}x${h}" xc:none \
    \( "$work/mask.png" -background black -alpha shape -channel A -evaluate multiply 0.85 +channel \
       -blur 0x28 -geometry +0+18 \) -compose Over -composite \
    \( "$work/mask.png" -background black -alpha shape -channel A -evaluate multiply 0.9 +channel \
       -blur 0x6 -geometry +0+4 \) -compose Over -composite "$work/shadow.png"

  # The floor's reflection: the case mirrored under its front edge, faint
  # and fading away from it.
  convert "$work/lit.png" -virtual-pixel transparent -background none \
    -define distort:viewport="${w}x${h}+0+0" \
    -distort Perspective "0,0 $x1,$ybot  $pw,0 $x2,$ybot  0,$ph $x3,$yf  $pw,$ph $x4,$yf" \
    -blur 0x2 "$work/reflection.png"
  local fade_h
  fade_h=$(awk -v a="$ih" 'BEGIN { printf "%.0f", a * 0.45 }')
  local yfi
  yfi=$(awk -v a="$yf" 'BEGIN { printf "%.0f", a }')
  convert -size "${w}x${h}" xc:black \
    \( -size "${w}x${fade_h}" gradient:'rgb(46,46,46)-black' \) -geometry "+0+$yfi" -compose Over -composite \
    "$work/fade.png"
  convert "$work/reflection.png" \( "$work/reflection.png" -alpha extract "$work/fade.png" -compose Multiply -composite \) \
    -alpha off -compose CopyOpacity -composite "$work/reflection.png"

  # Everything together, then a vignette and a touch of lens softness.
  convert "$work/stage.png" \
    "$work/reflection.png" -compose Over -composite \
    "$work/shadow.png" -compose Over -composite \
    "$work/edge.png" -compose Over -composite \
    "$work/top.png" -compose Over -composite \
    \( -size "$((w * 14 / 10))x$((h * 14 / 10))" radial-gradient:white-'rgb(40,40,40)' -gravity center \
       -crop "${w}x${h}+0+0" +repage \) -gravity northwest -compose Multiply -composite \
    -alpha off -blur 0x0.5 "$work/whole.png"
  if [ "$edges" = black ]; then
    convert "$work/whole.png" \( \( -size "${w}x230" gradient:black-white \) \( -size "${w}x$((h - 460))" xc:white \) \
         \( -size "${w}x230" gradient:white-black \) -append \) -compose Multiply -composite \
      \( \( -size "${h}x64" gradient:white-black -rotate 90 \) \( -size "$((w - 128))x${h}" xc:white \) \
         \( -size "${h}x64" gradient:black-white -rotate 90 \) +append \) -compose Multiply -composite "$work/whole.png"
  fi
  convert "$work/whole.png" -depth 8 -define png:color-type=2 -define png:compression-level=9 \
    -strip "$work/$(basename "$dest")"
  mv "$work/$(basename "$dest")" "$dest"
}

compose 1254 1254 1150 830 "$out/talvane.png"
compose 1484 1060 1340 760 "$out/Talvanetellato.png" black
echo "instrument_pictures: wrote $out/talvane.png and $out/Talvanetellato.png"
