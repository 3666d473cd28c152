#!/usr/bin/env bash
# Writes a picture of each main tab of the shipped editor, and of the MIDI, filter and effects tabs
# with block panels open ("<tab>_panel"), at 1280 x 800 and at the smallest size the main menu
# offers, into docs/screens/ (or the folder given): the product editor opened on a real instance
# under a virtual screen, each tab pressed and each block added as a user does it.
#   scripts/editor_screens.sh [folder]
set -euo pipefail
cd "$(dirname "$0")/.."

OUT=$(realpath -m "${1:-docs/screens}")
mkdir -p "$OUT"
TLVN_SCREENS_DIR="$OUT" TLVN_BUILD_TARGETS=tlvn_tests TLVN_JOBS=1 \
    scripts/test.sh -R 'ProductEditorWalk\.' --output-on-failure
echo "Pictures in $OUT"
