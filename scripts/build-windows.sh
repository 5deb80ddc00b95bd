#!/usr/bin/env bash
# Cross-compiles the Windows x64 build on Debian: talvane.exe, the command-line
# tools and the platform test program, into build-windows/bin/, and the VST3
# plugin (Talvane.vst3 under build-windows/plugin/talvane_plugin_artefacts/).
#
#   scripts/build-windows.sh [build folder]     (default: build-windows)
#
# Installs what it needs from Debian's packages (the mingw-w64 toolchain, and
# Wine with a virtual display for tests/windows/smoke.sh), builds the static
# image libraries once (scripts/build-windows-deps.sh, kept in the build
# folder), then configures and builds. The plain Linux build needs none of this.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-windows}
case $build in /*) ;; *) build=$root/$build ;; esac

packages=(
  # the cross compiler, posix threads (the win32 variant cannot build JUCE)
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev
  # the host side: cmake, Debian's JUCE (cmake files, modules and juceaide), GoogleTest's sources,
  # apt-get source
  build-essential cmake ccache juce-modules-source juce-tools googletest dpkg-dev
  # running it: Wine in a virtual display, window lookup and screenshots
  wine wine64 xvfb x11-utils xdotool imagemagick
)
bash scripts/install-packages.sh build-windows "${packages[@]}"

bash scripts/build-windows-deps.sh "$build/deps/prefix"

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
    -DTALVANE_WINDOWS_DEPS_PREFIX="$build/deps/prefix" \
    -DTALVANE_BUILD_BENCH=OFF \
    "${launcher[@]}" >/dev/null
# Only what the Windows smoke test runs, plus the two command-line tools.
cmake --build "$build" -j"$(nproc)" --target talvane talvane-bank talvane-render talvane-platform-tests \
    talvane-vst3-probe talvane_plugin_VST3
echo "build-windows: programs in $build/bin, the VST3 plugin in $build/plugin/talvane_plugin_artefacts/Release/VST3"
