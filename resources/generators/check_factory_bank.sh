#!/usr/bin/env bash
# Rebuilds the factory bank from its source into a temporary folder and
# compares it, and its JSON form, byte for byte with the committed files.
#   check_factory_bank.sh PATH/TO/talvane-bank
set -euo pipefail
tool=${1:?path to talvane-bank}
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
resources="$(dirname "$here")"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
python3 "$here/factory_bank.py" --out "$tmp/factory_bank.json"
"$tool" build "$tmp/factory_bank.json" "$tmp/preset.bin"
cmp "$tmp/factory_bank.json" "$resources/factory/factory_bank.json"
cmp "$tmp/preset.bin" "$resources/preset.bin"
echo "check_factory_bank: the factory bank matches its source byte for byte"
