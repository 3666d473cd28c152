#!/usr/bin/env bash
# The unit tests, fuzz replays and host test under AddressSanitizer + UndefinedBehaviorSanitizer,
# in their own build folder (build-asan/; set TLVN_SANITIZE_BUILD_DIR for another). Configures it
# the first time, then runs scripts/test.sh on it (which builds what changed); arguments go to
# CTest:
#   scripts/sanitize.sh                  every test
#   scripts/sanitize.sh -R CrashLog      some of them
# Any sanitizer report fails the test it happened in.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${TLVN_SANITIZE_BUILD_DIR:-build-asan}

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTLVN_SANITIZE=ON
fi

# Stack traces for undefined behaviour. Leak checking is off by default: timers and messages still
# pending when a test process ends are reported as leaks. ASAN_OPTIONS=detect_leaks=1 turns it on
# (with the suppressions below for the system's X11 libraries).
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0:detect_stack_use_after_return=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/support/lsan.supp}

TLVN_BUILD_DIR="$BUILD_DIR" exec scripts/test.sh "$@"
