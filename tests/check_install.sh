#!/usr/bin/env bash
# cmake --install into a temporary prefix with a space and a % in its name:
# the program beside its manual, the command-line link to it, the tools, the
# icon, the VST3 and LV2 plugins with their manuals, and a desktop entry that desktop-file-validate accepts, that names the
# installed program and that a desktop built on GLib starts.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
prefix="$tmp/a 100% prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "check_install: $*" >&2; exit 1; }
program="$prefix/lib/talvane/talvane"
[ -x "$program" ] || fail "no program at lib/talvane/talvane"
[ -f "$prefix/lib/talvane/Documents/index.html" ] || fail "no manual beside the program"
[ "$(readlink -f "$prefix/bin/talvane")" = "$(readlink -f "$program")" ] || fail "bin/talvane does not lead to the program"
for tool in talvane-bank talvane-render talvane-snapshot; do
    [ -x "$prefix/bin/$tool" ] || fail "no $tool in bin/"
done
[ -f "$prefix/share/icons/hicolor/256x256/apps/talvane.png" ] || fail "no icon"
# The plugins, each bundle with its library and its manual (a build without
# them, TALVANE_PLUGINS off, installs none).
if [ -d "$build/plugin" ]; then
    [ -f "$prefix/lib/vst3/Talvane.vst3/Contents/x86_64-linux/Talvane.so" ] || fail "no VST3 plugin in lib/vst3"
    [ -f "$prefix/lib/vst3/Talvane.vst3/Contents/Resources/Documents/index.html" ] || fail "no manual in the VST3 bundle"
    for file in libTalvane.so manifest.ttl dsp.ttl Documents/index.html; do
        [ -f "$prefix/lib/lv2/Talvane.lv2/$file" ] || fail "no $file in lib/lv2/Talvane.lv2"
    done
fi
entry="$prefix/share/applications/talvane.desktop"
[ -f "$entry" ] || fail "no desktop entry"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry"
fi
# In the entry's double quotes " ` $ \ take a backslash and every backslash is
# then doubled; a % is written %%, and the path is started through env (GLib
# looks for the first word as written, before %% becomes %).
quoted=$(printf '%s' "$tmp" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')
exec_line="Exec=env \"$quoted/a 100%% prefix/bin/talvane\""
[ "$(grep '^Exec=' "$entry")" = "$exec_line" ] || fail "the entry's command is not $exec_line"
grep -qx "Icon=talvane" "$entry" || fail "the entry names another icon"
# The installed tool runs.
"$prefix/bin/talvane-bank" info /dev/null >/dev/null 2>&1 && fail "talvane-bank accepted /dev/null"
"$prefix/bin/talvane-snapshot" --snapshot "$tmp/shot.png" --size 900x500 || fail "the installed snapshot tool failed"
# A desktop built on GLib lists the entry and starts what it names: the
# program is replaced by a stand-in that leaves a mark.
if command -v gio >/dev/null; then
    printf '#!/bin/sh\ntouch "$0.started"\n' >"$program"
    gio launch "$entry" || fail "gio launch refuses the entry"
    for _ in $(seq 100); do
        [ -e "$prefix/bin/talvane.started" ] && break
        sleep 0.1
    done
    [ -e "$prefix/bin/talvane.started" ] || fail "gio launch did not start the installed program"
fi
echo "install tree complete in $prefix"
