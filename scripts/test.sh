#!/usr/bin/env bash
# Brings the build up to date and runs every test. Starts a virtual screen when there is none,
# for the editor tests.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${TLVN_BUILD_DIR:-build}

# Every include points down the folder stack (scripts/layers.txt) before anything is built.
python3 scripts/check_layering.py

cmake --build "$BUILD_DIR" --parallel "$(nproc)"

CTEST=(ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" --timeout 300 "$@")

# -noreset: a virtual server resets when its last client leaves, and a test process connecting
# just then fails; the atoms interned for the tests also survive that way.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    exec xvfb-run --auto-servernum --server-args="-screen 0 1920x1080x24 -noreset" "${CTEST[@]}"
else
    exec "${CTEST[@]}"
fi
