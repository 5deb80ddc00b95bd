#!/usr/bin/env bash
# cmake --install into a temporary prefix with a space in its name: the
# program beside its manual, the command-line link to it, the tools, the
# icon, and a desktop entry that desktop-file-validate accepts and that names
# the installed program.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
prefix="$tmp/a prefix"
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
entry="$prefix/share/applications/talvane.desktop"
[ -f "$entry" ] || fail "no desktop entry"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry"
fi
grep -qx "Exec=\"$prefix/bin/talvane\"" "$entry" || fail "the entry does not start $prefix/bin/talvane"
grep -qx "Icon=talvane" "$entry" || fail "the entry names another icon"
# The installed tool runs.
"$prefix/bin/talvane-bank" info /dev/null >/dev/null 2>&1 && fail "talvane-bank accepted /dev/null"
"$prefix/bin/talvane-snapshot" --snapshot "$tmp/shot.png" --size 900x500 || fail "the installed snapshot tool failed"
echo "install tree complete in $prefix"
