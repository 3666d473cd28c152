#!/usr/bin/env bash
# Brings the build up to date and runs every test. Starts a virtual screen when there is none,
# for the editor tests.
#   TLVN_BUILD_DIR   the build folder (build/)
#   TLVN_JOBS        parallel compile and test jobs (all cores)
#   TLVN_BUILD_TARGETS  the targets to build, separated by spaces (all of them)
#   TLVN_TEST_TIMEOUT   seconds after which CTest ends a test as hung (300)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${TLVN_BUILD_DIR:-build}
JOBS=${TLVN_JOBS:-$(nproc)}

# Every include points down the folder stack (scripts/layers.txt) before anything is built.
python3 scripts/check_layering.py
# Every product file can be compiled in a batch with others (no shared unnamed namespace).
python3 scripts/check_unity_namespaces.py

TARGETS=()
for target in ${TLVN_BUILD_TARGETS:-}; do
    TARGETS+=(--target "$target")
done
cmake --build "$BUILD_DIR" --parallel "$JOBS" "${TARGETS[@]}"

CTEST=(ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$JOBS" --timeout "${TLVN_TEST_TIMEOUT:-300}" "$@")

# Every test process must point HOME and XDG_* at a temporary folder of its own. The run itself
# gets an empty stand-in for the user's home and no XDG_* folders, so a test that forgets cannot
# reach the real home, and the run fails when anything appears in the stand-in.
if [ -n "${DISPLAY:-}" ] && [ -z "${XAUTHORITY:-}" ] && [ -n "${HOME:-}" ]; then
    export XAUTHORITY="$HOME/.Xauthority"
fi
GUARD_HOME=$(mktemp -d "${TMPDIR:-/tmp}/tlvn-home-guard-XXXXXX")
RESOURCE_SPEC="$GUARD_HOME.screens.json"
SCREEN_PIDS=()
cleanup() {
    for pid in "${SCREEN_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$GUARD_HOME" "$RESOURCE_SPEC"
}
trap cleanup EXIT

# Window tests need a screen each (cmake/TlvnDesktopTests.cmake). Without a display, one virtual
# screen per job is started (TLVN_SCREENS) and CTest hands one to every test, so no test shares its
# screen, its pointer or its keyboard focus with another, whatever its name says; on a real display,
# that one display is the only screen and the window tests take turns on it. -noreset: a virtual server resets when its last
# client leaves, and a test process connecting just then fails; the atoms interned for the tests
# also survive that way.
SCREENS=${TLVN_SCREENS:-$JOBS}
SCREENS_LISTED=every
SCREEN_IDS=()
if [ -z "${DISPLAY:-}" ] && command -v Xvfb >/dev/null; then
    for _ in $(seq "$SCREENS"); do
        number_file="$GUARD_HOME.screen-$RANDOM$RANDOM"
        Xvfb -displayfd 3 -screen 0 1920x1080x24 -noreset -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
        SCREEN_PIDS+=($!)
        for _ in $(seq 100); do
            [ -s "$number_file" ] && break
            sleep 0.1
        done
        number=$(tr -dc '0-9' <"$number_file" || true)
        rm -f "$number_file"
        if [ -z "$number" ]; then
            echo "FAILED: a virtual screen did not start" >&2
            exit 1
        fi
        SCREEN_IDS+=("x$number")
    done
    export DISPLAY=":${SCREEN_IDS[0]#x}"
else
    SCREEN_IDS=(shared)
    SCREENS_LISTED=windows
fi
{
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"screens": ['
    separator=""
    for id in "${SCREEN_IDS[@]}"; do
        printf '%s{"id": "%s", "slots": 1}' "$separator" "$id"
        separator=", "
    done
    printf ']}]}\n'
} >"$RESOURCE_SPEC"
CTEST+=(--resource-spec-file "$RESOURCE_SPEC")
export TLVN_SCREENS_LISTED=$SCREENS_LISTED

status=0
env -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$GUARD_HOME" \
    "${CTEST[@]}" || status=$?

if [ -n "$(find "$GUARD_HOME" -mindepth 1 -print -quit)" ]; then
    echo "FAILED: the tests wrote into the home folder instead of their own temporary one:" >&2
    find "$GUARD_HOME" -mindepth 1 | sed "s|^$GUARD_HOME|  ~|" | head -n 50 >&2
    status=1
fi

exit "$status"
