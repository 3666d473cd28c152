#!/usr/bin/env bash
# The profile-guided Release build (GCC): an instrumented build of the product in build-profile/,
# the playing of its tlvn_profile_run recorded into build/profile/, then build/ configured to
# compile from that record (TLVN_PROFILE=use, cmake/TlvnProfile.cmake) and built whole. Run it
# again after changing engine code: a file changed since the record builds as without one.
#   TLVN_BUILD_DIR           the build folder (build/)
#   TLVN_PROFILE_BUILD_DIR   the instrumented build's folder (the build folder's name + -profile)
#   TLVN_JOBS                parallel compile jobs (all cores)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${TLVN_BUILD_DIR:-build}
PROFILE_BUILD_DIR=${TLVN_PROFILE_BUILD_DIR:-${BUILD_DIR%/}-profile}
JOBS=${TLVN_JOBS:-$(nproc)}
PROFILE_DIR=$(realpath -m "$BUILD_DIR/profile")

cmake -S . -B "$PROFILE_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTLVN_PROFILE=generate \
    -DTLVN_PROFILE_DIR="$PROFILE_DIR" -DTLVN_BUILD_TESTS=OFF -DTLVN_BUILD_BENCHMARKS=ON
cmake --build "$PROFILE_BUILD_DIR" --parallel "$JOBS" --target tlvn_profile_run

# A fresh record: the counts of an earlier run would add to this one's.
rm -rf "$PROFILE_DIR"
mkdir -p "$PROFILE_DIR"
start=$(date +%s)
"$PROFILE_BUILD_DIR/bench/tlvn_profile_run"
echo "Recorded the profile in $(($(date +%s) - start)) s: $(find "$PROFILE_DIR" -name '*.gcda' | wc -l) files in $PROFILE_DIR"

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTLVN_PROFILE=use -DTLVN_PROFILE_DIR="$PROFILE_DIR"
cmake --build "$BUILD_DIR" --parallel "$JOBS"
