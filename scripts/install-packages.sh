#!/usr/bin/env bash
# Installs the Debian packages named that are not installed yet; quick and
# silent when all are there, and runs apt-get update only when something is
# missing (as root, or through sudo).
#
#   scripts/install-packages.sh LABEL PACKAGE...
#
# LABEL names the caller in the one line printed before installing.
set -euo pipefail
label=$1
shift

missing=()
for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "$label: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
