#!/usr/bin/env bash
# Installs, from Debian's packages, what building, testing and the project's
# tools need. Quick and silent when everything is already present; runs
# apt-get update only when something is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config git
  juce-modules-source juce-tools
  libasound2-dev libfreetype-dev libfontconfig1-dev libpng-dev libjpeg-dev zlib1g-dev
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev
  libxrandr-dev libxrender-dev
  # JACK output (JUCE loads the JACK library at run time; the headers build it)
  libjack-jackd2-dev
  # checking the installed desktop entry
  desktop-file-utils
  # tests and benchmark
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the clang build of the tests under AddressSanitizer and UndefinedBehaviorSanitizer
  # (the sanitizer run-times, and llvm-symbolizer for readable reports)
  clang libclang-rt-14-dev llvm
  # headless runs of the instrument (virtual display, audio server, key driving)
  xvfb x11-utils xdotool imagemagick sox pulseaudio pulseaudio-utils libasound2-plugins openbox wmctrl
  # resource generators
  python3 librsvg2-bin fonts-dejavu-core lame
  # the shared latency tools (key presses through XTest, the recording's analysis)
  python3-xlib python3-numpy
)

bash "$(dirname "$0")/install-packages.sh" install-deps "${packages[@]}"
