#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and builds the plug-in, the tests and the benchmarks.
#   scripts/setup.sh            packages, then a Release build in build/
#   TLVN_SKIP_PACKAGES=1 ...    only the build
#   TLVN_SKIP_BUILD=1 ...       only the packages
#   TLVN_PLAIN_BUILD=1 ...      a Release build without the profile-guided steps
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${TLVN_BUILD_DIR:-build}

PACKAGES=(
    # compilers and build tools
    build-essential cmake ninja-build pkg-config ccache
    # JUCE's modules and the libraries Debian's JUCE expects from the system
    juce-modules-source
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev libfreetype-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
    libxrender-dev libgl-dev
    # maths, transforms, sample-rate conversion
    libeigen3-dev libfftw3-dev libsoxr-dev
    # MP3 decoding
    libmpg123-dev
    # real instrument notes for the pitch test, from three sound fonts
    fluid-soundfont-gm timgm6mb-soundfont musescore-general-soundfont-lossless
    # the editor's embedded typeface (Lato) and OpenGL under the virtual screen (Mesa)
    fonts-lato libgl1-mesa-dri
    # tests, benchmarks, editor tests without a screen, fuzzing
    libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth clang libclang-rt-14-dev python3
)

if [ "${TLVN_SKIP_PACKAGES:-0}" != 1 ]; then
    # Only what is missing is installed, and the package lists are fetched only then: a machine
    # that has everything goes straight to the build.
    missing=()
    for package in "${PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
        export DEBIAN_FRONTEND=noninteractive
        "${SUDO[@]}" apt-get update
        "${SUDO[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
    else
        echo "Every package is installed."
    fi
fi

if [ "${TLVN_SKIP_BUILD:-0}" = 1 ]; then
    exit 0
fi

if [ "${TLVN_PLAIN_BUILD:-0}" = 1 ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build "$BUILD_DIR" --parallel "$(nproc)"
else
    # The product as it ships: compiled from a recorded profile of its engine playing.
    TLVN_BUILD_DIR=$BUILD_DIR scripts/profile_build.sh
fi

echo
echo "Built: $(find "$BUILD_DIR" -type d -name 'Gravok.vst3' -path '*VST3*' | head -n 1)"
