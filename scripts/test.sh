#!/usr/bin/env bash
# Brings the build up to date and runs every test. Starts a virtual screen when there is none,
# for the editor tests.
#   TLVN_BUILD_DIR   the build folder (build/)
#   TLVN_JOBS        parallel compile and test jobs (all cores)
#   TLVN_BUILD_TARGETS  the targets to build, separated by spaces (all of them)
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

CTEST=(ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$JOBS" --timeout 300 "$@")

# -noreset: a virtual server resets when its last client leaves, and a test process connecting
# just then fails; the atoms interned for the tests also survive that way.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    CTEST=(xvfb-run --auto-servernum --server-args="-screen 0 1920x1080x24 -noreset" "${CTEST[@]}")
fi

# Every test process must point HOME and XDG_* at a temporary folder of its own. The run itself
# gets an empty stand-in for the user's home and no XDG_* folders, so a test that forgets cannot
# reach the real home, and the run fails when anything appears in the stand-in.
if [ -n "${DISPLAY:-}" ] && [ -z "${XAUTHORITY:-}" ] && [ -n "${HOME:-}" ]; then
    export XAUTHORITY="$HOME/.Xauthority"
fi
GUARD_HOME=$(mktemp -d "${TMPDIR:-/tmp}/tlvn-home-guard-XXXXXX")
trap 'rm -rf "$GUARD_HOME"' EXIT

status=0
env -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME="$GUARD_HOME" \
    "${CTEST[@]}" || status=$?

if [ -n "$(find "$GUARD_HOME" -mindepth 1 -print -quit)" ]; then
    echo "FAILED: the tests wrote into the home folder instead of their own temporary one:" >&2
    find "$GUARD_HOME" -mindepth 1 | sed "s|^$GUARD_HOME|  ~|" | head -n 50 >&2
    status=1
fi

exit "$status"
