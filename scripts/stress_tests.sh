#!/usr/bin/env bash
# The test stages on a loaded machine, to find tests that depend on timing before CI does, each at
# full parallelism with one busy process per core running beside it:
#   release     the Release tests as scripts/test.sh runs them, a virtual screen for each test
#   bare        the same tests under a bare CTest on one virtual screen, as a developer may run
#               them: `xvfb-run -a ctest -j$(nproc)` in the build folder, where the tests that
#               show windows take turns on the screen and the others run beside them
#   sanitizer   the sanitizer tests (scripts/sanitize.sh)
# Arguments go to CTest:
#   scripts/stress_tests.sh                  every test, every stage
#   scripts/stress_tests.sh -R Window        some of them
#   TLVN_STRESS_STAGES    the stages, of "release bare sanitizer" (all three, in that order)
#   TLVN_STRESS_LOAD      busy processes beside the tests (one per core)
#   TLVN_STRESS_ROUNDS    how many times each stage runs; the first failing round ends it (1)
# Each stage is brought up to date before the load starts (the bare stage runs in the Release
# build, TLVN_BUILD_DIR); the busy processes are this script's own and end with it, however it
# ends. Each round prints its wall time.
set -euo pipefail
cd "$(dirname "$0")/.."

STAGES=${TLVN_STRESS_STAGES:-release bare sanitizer}
LOAD=${TLVN_STRESS_LOAD:-$(nproc)}
ROUNDS=${TLVN_STRESS_ROUNDS:-1}
export TLVN_JOBS=${TLVN_JOBS:-$(nproc)}

BUSY_PIDS=()
stop_load() {
    for pid in "${BUSY_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${BUSY_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    BUSY_PIDS=()
}
trap stop_load EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_load() {
    for _ in $(seq "$LOAD"); do
        bash -c 'while :; do :; done' &
        BUSY_PIDS+=($!)
    done
}

# A bare CTest in the build folder on one virtual screen of xvfb-run's own, nothing else set up.
bare_ctest() {
    (cd "${TLVN_BUILD_DIR:-build}" && env -u TLVN_SCREENS_LISTED xvfb-run -a ctest -j"$TLVN_JOBS" --output-on-failure "$@")
}

for stage in $STAGES; do
    case $stage in
        release) run=(scripts/test.sh) ;;
        bare) run=(bare_ctest) ;;
        sanitizer) run=(scripts/sanitize.sh) ;;
        *) echo "unknown stage '$stage' (release, bare, sanitizer)" >&2; exit 2 ;;
    esac
    # Builds (and for the sanitizer stage configures) without the load: CTest only lists.
    if [ "$stage" = bare ]; then
        scripts/test.sh -N "$@" >/dev/null
    else
        "${run[@]}" -N "$@" >/dev/null
    fi
    for round in $(seq "$ROUNDS"); do
        echo "::: [stress] $stage, round $round of $ROUNDS, $TLVN_JOBS test jobs beside $LOAD busy processes"
        start_load
        started=$(date +%s)
        status=0
        "${run[@]}" "$@" || status=$?
        stop_load
        echo "::: [stress] $stage, round $round took $(($(date +%s) - started)) s"
        if [ "$status" != 0 ]; then
            echo "::: [stress] $stage failed in round $round" >&2
            exit "$status"
        fi
    done
done
echo "::: [stress] passed: $STAGES"
