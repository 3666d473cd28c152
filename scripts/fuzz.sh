#!/usr/bin/env bash
# Builds the libFuzzer binaries with clang in build-fuzz/ and runs one of them.
#   scripts/fuzz.sh                      list the targets
#   scripts/fuzz.sh host_state [args]    fuzz it; args go to libFuzzer (e.g. -max_total_time=60)
# New inputs land in build-fuzz/corpus/<target>; copy the worthwhile ones into
# tests/fuzz/corpus/<target> so every test run replays them.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${TLVN_FUZZ_BUILD_DIR:-build-fuzz}

targets=$(find tests/fuzz -maxdepth 1 -name '*_fuzz.cpp' -printf '%f\n' | sed 's/_fuzz\.cpp$//' | sort)

if [ $# -lt 1 ]; then
    echo "fuzz targets:"; echo "$targets" | sed 's/^/  /'
    exit 0
fi

target=$1; shift
echo "$targets" | grep -qx "$target" || { echo "no fuzz target '$target'"; exit 1; }

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DTLVN_FUZZ=ON -DTLVN_BUILD_BENCHMARKS=OFF
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target "fuzz_$target"

mkdir -p "$BUILD_DIR/corpus/$target" "$BUILD_DIR/artifacts/$target"
exec "$BUILD_DIR/tests/fuzz/fuzz_$target" -artifact_prefix="$BUILD_DIR/artifacts/$target/" "$@" "$BUILD_DIR/corpus/$target" "tests/fuzz/corpus/$target"
