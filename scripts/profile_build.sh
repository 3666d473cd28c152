#!/usr/bin/env bash
# The profile-guided Release build (GCC): an instrumented build of the product in build-profile/,
# the playing of its tlvn_profile_run recorded and kept in build/profile/, then build/ configured to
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
RECORD_DIR=$(realpath -m "$PROFILE_BUILD_DIR/record")

cmake -S . -B "$PROFILE_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTLVN_PROFILE=generate \
    -DTLVN_PROFILE_DIR="$RECORD_DIR" -DTLVN_BUILD_TESTS=OFF -DTLVN_BUILD_BENCHMARKS=ON
cmake --build "$PROFILE_BUILD_DIR" --parallel "$JOBS" --target tlvn_profile_run

# A fresh record: the counts of an earlier run would add to this one's.
rm -rf "$RECORD_DIR"
mkdir -p "$RECORD_DIR"
start=$(date +%s)
"$PROFILE_BUILD_DIR/bench/tlvn_profile_run"
records=$(find "$RECORD_DIR" -name '*.gcda' | wc -l)
if [ "$records" = 0 ]; then
    echo "FAILED: the playing recorded no profile in $RECORD_DIR" >&2
    exit 1
fi
echo "Recorded the profile in $(($(date +%s) - start)) s: $records files"

# The record goes to a folder named after its contents, and that name is in the compiler's
# arguments: the build tool then compiles the library again for a new record, and only then.
digest=$(cd "$RECORD_DIR" && find . -name '*.gcda' -print0 | sort -z | xargs -0 sha256sum | sha256sum | cut -c1-16)
PROFILE_DIR=$(realpath -m "$BUILD_DIR/profile/$digest")
rm -rf "$(dirname "$PROFILE_DIR")"
mkdir -p "$PROFILE_DIR"
cp -R "$RECORD_DIR/." "$PROFILE_DIR/"

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTLVN_PROFILE=use -DTLVN_PROFILE_DIR="$PROFILE_DIR"
cmake --build "$BUILD_DIR" --parallel "$JOBS"
