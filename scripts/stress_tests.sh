#!/usr/bin/env bash
# The test stages on a loaded machine, to find tests that depend on timing before CI does: the
# Release tests (scripts/test.sh) and then the sanitizer tests (scripts/sanitize.sh), each at full
# parallelism with one busy process per core running beside it. Arguments go to CTest:
#   scripts/stress_tests.sh                  every test, both stages
#   scripts/stress_tests.sh -R Window        some of them
#   TLVN_STRESS_STAGES    the stages, of "release sanitizer" (both)
#   TLVN_STRESS_LOAD      busy processes beside the tests (one per core)
#   TLVN_STRESS_ROUNDS    how many times each stage runs; the first failing round ends it (1)
# Each stage is brought up to date before the load starts; the busy processes are this script's
# own and end with it, however it ends.
set -euo pipefail
cd "$(dirname "$0")/.."

STAGES=${TLVN_STRESS_STAGES:-release sanitizer}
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

for stage in $STAGES; do
    case $stage in
        release) run=(scripts/test.sh) ;;
        sanitizer) run=(scripts/sanitize.sh) ;;
        *) echo "unknown stage '$stage' (release, sanitizer)" >&2; exit 2 ;;
    esac
    # Builds (and for the sanitizer stage configures) without the load: CTest only lists.
    "${run[@]}" -N "$@" >/dev/null
    for round in $(seq "$ROUNDS"); do
        echo "::: [stress] $stage, round $round of $ROUNDS, $TLVN_JOBS test jobs beside $LOAD busy processes"
        start_load
        status=0
        "${run[@]}" "$@" || status=$?
        stop_load
        if [ "$status" != 0 ]; then
            echo "::: [stress] $stage failed in round $round" >&2
            exit "$status"
        fi
    done
done
echo "::: [stress] passed: $STAGES"
