#!/usr/bin/env bash
# Makes the demo recording that the credits screen plays, resources/Credit.mp3:
#   demo_song.py    the song as a standard MIDI file (resources/demo/demo_song.mid)
#   talvane-render  the song played on factory memory M10 (Samba Showcase, its
#                   rhythm section running from the first sample), 44100 Hz
#   sox             the last bar and the tail faded out, the peak set to -2 dBFS
#   lame            MPEG-1 Layer III, 64 kbit/s constant, 44100 Hz, stereo
#
# Usage:
#   make_demo.sh [BIN_FOLDER]   make both files (talvane-render from BIN_FOLDER,
#                               build/bin unless given)
#   make_demo.sh --check        regenerate the MIDI file into a temporary folder
#                               and compare it byte for byte with the committed
#                               one; exits non-zero on a difference. (The MP3
#                               depends on the installed lame version.)
#
# Needs python3, sox and lame; scripts/install-deps.sh installs them.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
resources="$(dirname "$here")"
root="$(dirname "$resources")"
midi="$resources/demo/demo_song.mid"
mp3="$resources/Credit.mp3"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

if [ "${1:-}" = "--check" ]; then
  python3 "$here/demo_song.py" --out "$tmp/demo_song.mid"
  if ! cmp -s "$tmp/demo_song.mid" "$midi"; then
    echo "make_demo: demo_song.mid differs from what demo_song.py makes" >&2
    exit 1
  fi
  echo "make_demo: demo_song.mid matches byte for byte"
  exit 0
fi
if [ $# -gt 1 ] || [[ "${1:-}" == -* ]]; then
  echo "usage: $0 [BIN_FOLDER | --check]" >&2
  exit 2
fi

bin="${1:-$root/build/bin}"
render="$bin/talvane-render"
[ -x "$render" ] || { echo "make_demo: $render is missing (build the talvane-render target)" >&2; exit 2; }
for tool in python3 sox lame; do
  command -v "$tool" >/dev/null || { echo "make_demo: $tool is missing (scripts/install-deps.sh)" >&2; exit 2; }
done

# M10 as stored, but for the left half two octaves up (the bass, written
# around A2, sounds three octaves below its keys at 16') and the levels
# balanced for the song: the melody and chords a little louder, the bass and
# the drums a little softer, so that nothing reaches the output's clamp.
sound=(--memory 10 --set 'keyOctaves.keyOctave[0]=2' --set rhythmVolume=0.5)
for channel in 4 5 6 7; do sound+=(--set "ampKnobs[$channel].volume=0.38"); done
for channel in 0 1; do sound+=(--set "ampKnobs[$channel].volume=0.34"); done

python3 "$here/demo_song.py" --out "$tmp/demo_song.mid"
"$render" --midi "$tmp/demo_song.mid" --out "$tmp/rendered.wav" "${sound[@]}" \
  --rate 44100 --block 128 --tail 3 2>/dev/null
# The rhythm runs on through the tail: fade the last 4.5 s out. Then the peak to
# -2 dBFS (the encoded peak stays well below -1 dBFS), 16 bits, no dither.
sox -V1 -D "$tmp/rendered.wav" -b 16 "$tmp/demo.wav" fade t 0 -0 4.5 gain -n -2
lame --quiet -m s --cbr -b 64 --resample 44.1 --noreplaygain --tt "Talvane demo" "$tmp/demo.wav" "$tmp/Credit.mp3"

mkdir -p "$(dirname "$midi")"
mv "$tmp/demo_song.mid" "$midi"
mv "$tmp/Credit.mp3" "$mp3"
echo "make_demo: wrote $midi and $mp3"
lame --quiet --decode "$mp3" "$tmp/decoded.wav"
sox -V1 "$tmp/decoded.wav" -n stats 2>&1 | grep -E 'Pk lev dB|RMS lev dB|Length s'
