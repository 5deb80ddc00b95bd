#!/usr/bin/env bash
# Regenerates the instrument's generated resources in resources/:
#   panel pictures and control images  (panel_art.py, SVG sources kept in svg/)
#   drum samples                        (drums.py)
#   NORVIK logos and the program icon   (logos.py)
#   splash and credits pictures         (instrument_pictures.sh, from
#                                        build/bin/talvane-snapshot)
#   the credits' demo recording         (make_demo.sh, from
#                                        build/bin/talvane-render)
#
# Usage:
#   generate_all.sh            regenerate everything
#   generate_all.sh --preview  also lay the panel out at 1600 x 850 in build-art/
#   generate_all.sh --check    regenerate the drum samples into a temporary
#                              folder and compare them byte for byte with the
#                              committed ones; exits non-zero on a difference.
#                              (The PNGs depend on the installed rsvg version,
#                              so the check covers the WAVs only.)
#
# Needs python3, rsvg-convert (librsvg2-bin), ImageMagick and fonts-dejavu-core;
# scripts/install-deps.sh installs them.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
resources="$(dirname "$here")"
root="$(dirname "$resources")"
drums=(bd lb sb clave cbell sd brush cymbal)

case "${1:-}" in
  --check)
    tmp="$(mktemp -d)"
    trap 'rm -rf "$tmp"' EXIT
    python3 "$here/drums.py" --out "$tmp" >/dev/null
    status=0
    for d in "${drums[@]}"; do
      if ! cmp -s "$tmp/$d.wav" "$resources/$d.wav"; then
        echo "generate_all: $d.wav differs from what drums.py makes" >&2
        status=1
      fi
    done
    if [ "$status" -eq 0 ]; then
      echo "generate_all: the ${#drums[@]} drum samples match byte for byte"
    fi
    exit "$status"
    ;;
  --preview | "")
    ;;
  *)
    echo "usage: $0 [--check | --preview]" >&2
    exit 2
    ;;
esac

for tool in python3 rsvg-convert convert; do
  command -v "$tool" >/dev/null || { echo "generate_all: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

echo "panel pictures and control images:"
if [ "${1:-}" = "--preview" ]; then
  python3 "$here/panel_art.py" --preview "$root/build-art"
else
  python3 "$here/panel_art.py"
fi
echo "drum samples:"
python3 "$here/drums.py"
echo "logos and icon:"
python3 "$here/logos.py"
echo "instrument pictures (splash and credits):"
if [ -x "$root/build/bin/talvane-snapshot" ]; then
  "$here/instrument_pictures.sh"
else
  echo "  skipped: build the talvane-snapshot target first (they are made from the panel it paints)"
fi
echo "demo recording (credits):"
if [ -x "$root/build/bin/talvane-render" ]; then
  "$here/make_demo.sh" "$root/build/bin"
else
  echo "  skipped: build the talvane-render target first (the song is played on the instrument)"
fi
