#!/usr/bin/env bash
# The unit tests, fuzz replays and host test under AddressSanitizer + UndefinedBehaviorSanitizer,
# in their own build folder (build-asan/; set TLVN_SANITIZE_BUILD_DIR for another). Configures it
# the first time, then runs scripts/test.sh on it (which builds what changed); arguments go to
# CTest:
#   scripts/sanitize.sh                  every test
#   scripts/sanitize.sh -R CrashLog      some of them
# TLVN_SANITIZE=thread runs the host suite and the thread tests under ThreadSanitizer instead, in
# build-tsan/, with the message-thread check of signals on; it builds only the two test programs
# and the bundle (arguments replace the default selection):
#   TLVN_SANITIZE=thread scripts/sanitize.sh
# Any sanitizer report fails the test it happened in.
set -euo pipefail
cd "$(dirname "$0")/.."

MODE=${TLVN_SANITIZE:-address}

if [ "$MODE" = thread ]; then
    BUILD_DIR=${TLVN_SANITIZE_BUILD_DIR:-build-tsan}
    if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
        cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTLVN_SANITIZE=thread \
            -DTLVN_THREAD_CHECKS=ON
    fi

    # Reports name both stacks; the suppressions cover JUCE's own internals only, each with its
    # reason in the file. A report ends the test process with exit code 66.
    export TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1:halt_on_error=0:exitcode=66:suppressions=$PWD/tests/support/tsan.supp}
    export TLVN_BUILD_TARGETS=${TLVN_BUILD_TARGETS:-tlvn_tests tlvn_host_tests}
    if [ $# -eq 0 ]; then
        set -- -R '^host\.|HostEntries|Thread'
    fi
    # The thread checks slow the editor's hundred openings in the host suite to about seven
    # minutes, past CTest's usual limit of five.
    export TLVN_TEST_TIMEOUT=${TLVN_TEST_TIMEOUT:-900}
    TLVN_BUILD_DIR="$BUILD_DIR" exec scripts/test.sh "$@"
fi

BUILD_DIR=${TLVN_SANITIZE_BUILD_DIR:-build-asan}

# clang: its undefined-behaviour checks keep their descriptors out of the address checks, so a
# test process starts in a third of the time GCC's build takes (every test case is a process).
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTLVN_SANITIZE=ON
fi

# Stack traces for undefined behaviour. Leak checking is off by default: timers and messages still
# pending when a test process ends are reported as leaks. ASAN_OPTIONS=detect_leaks=1 turns it on
# (with the suppressions below for the system's X11 libraries).
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=0:detect_stack_use_after_return=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/support/lsan.supp}

# CTest's time-out only catches a hung test. The longest tests take several times as long here as
# in the plain build, and a loaded machine stretches them again (the hundred editor openings of
# the host suite took over 300 s beside a busy process per core, 150 s beside less).
export TLVN_TEST_TIMEOUT=${TLVN_TEST_TIMEOUT:-900}

# CTest starts the longest tests first when it knows their times; a fresh sanitizer build does
# not, and a long test started last stretches the run. The plain build's times rank the tests
# the same way, so a first run borrows them.
COST_DATA=Testing/Temporary/CTestCostData.txt
if [ ! -f "$BUILD_DIR/$COST_DATA" ] && [ -f "build/$COST_DATA" ]; then
    mkdir -p "$(dirname "$BUILD_DIR/$COST_DATA")"
    cp "build/$COST_DATA" "$BUILD_DIR/$COST_DATA"
fi

TLVN_BUILD_DIR="$BUILD_DIR" exec scripts/test.sh "$@"
