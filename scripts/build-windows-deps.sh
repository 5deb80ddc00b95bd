#!/usr/bin/env bash
# Builds the two image libraries the Windows build of JUCE's graphics module
# needs, static and for x86_64-w64-mingw32, from Debian's own source packages:
# libpng and libjpeg-turbo. Debian's JUCE takes them from the system instead of
# its bundled copies, and Debian has no mingw builds of them. zlib comes from
# Debian's libz-mingw-w64-dev.
#
#   scripts/build-windows-deps.sh [prefix]      (default: build-windows/deps/prefix)
#
# Runs once: a prefix that already holds both libraries is left as it is.
# Expects the mingw toolchain and cmake (scripts/build-windows.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
prefix=${1:-$root/build-windows/deps/prefix}
case $prefix in /*) ;; *) prefix=$root/$prefix ;; esac
work=$(dirname "$prefix")/src
stamp=$prefix/.talvane-deps-complete

if [ -f "$stamp" ]; then
    exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# apt-get source needs a deb-src entry; add one for the running release if
# there is none (a separate file, so the machine's own lists stay untouched).
if ! apt-get source --print-uris -qq libpng1.6 >/dev/null 2>&1; then
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    echo "build-windows-deps: adding a deb-src entry for $codename"
    $sudo tee /etc/apt/sources.list.d/talvane-deb-src.sources >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    $sudo apt-get update -qq
fi

rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"
cd "$work"
echo "build-windows-deps: fetching the libpng and libjpeg-turbo sources"
apt-get source -qq libpng1.6 libjpeg-turbo >/dev/null 2>&1 || apt-get source libpng1.6 libjpeg-turbo
png_src=$(find "$work" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n1)
jpeg_src=$(find "$work" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n1)
if [ -z "$png_src" ] || [ -z "$jpeg_src" ]; then
    echo "build-windows-deps: the source packages did not unpack" >&2
    exit 2
fi

toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=$(nproc)
common=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
        -DCMAKE_PREFIX_PATH="$prefix")

echo "build-windows-deps: building libjpeg-turbo"
cmake -S "$jpeg_src" -B "$work/build-jpeg" "${common[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON >"$work/jpeg-configure.log"
cmake --build "$work/build-jpeg" -j"$jobs" --target jpeg-static >"$work/jpeg-build.log"
cmake --install "$work/build-jpeg" >"$work/jpeg-install.log" 2>&1 || true
# Installing everything wants the command-line programs too; only the library
# and its headers are needed, so they are put in place by hand.
mkdir -p "$prefix/include" "$prefix/lib"
cp "$work/build-jpeg/libjpeg.a" "$prefix/lib/libjpeg.a"
cp "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" "$work/build-jpeg/jconfig.h" "$prefix/include/"
# JUCE reads the decoder's internals (JPEG_INTERNALS), which live in jpegint.h.
cp "$jpeg_src/jpegint.h" "$prefix/include/"
# JUCE names jpeglib's boolean inside its own namespace; with windows.h already
# read, jmorecfg.h skips the typedef (rpcndr.h has one), so make it unconditional.
cat >>"$prefix/include/jconfig.h" <<'EOF'

/* Always define boolean here, also when windows.h (rpcndr.h) came first. */
#ifndef HAVE_BOOLEAN
#define HAVE_BOOLEAN
#endif
typedef unsigned char boolean;
EOF

echo "build-windows-deps: building libpng"
cmake -S "$png_src" -B "$work/build-png" "${common[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
    >"$work/png-configure.log"
cmake --build "$work/build-png" -j"$jobs" >"$work/png-build.log"
cmake --install "$work/build-png" >"$work/png-install.log"

for f in lib/libjpeg.a lib/libpng.a include/png.h include/jpeglib.h include/jpegint.h; do
    if [ ! -f "$prefix/$f" ]; then
        echo "build-windows-deps: $f is missing after the build" >&2
        exit 2
    fi
done
rm -rf "$work"
touch "$stamp"
echo "build-windows-deps: libpng and libjpeg-turbo installed in $prefix"
