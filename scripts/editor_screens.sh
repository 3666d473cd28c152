#!/usr/bin/env bash
# Writes a picture of each main tab of the shipped editor, of the MIDI, filter and effects tabs
# with block panels open ("<tab>_panel"), of the oscillator tab around a dropped sample, of the
# browser filtered and the save dialog, and of the modulation tab's matrix and source pages, at
# 1280 x 800 and (most) at the smallest size the main menu offers, into docs/screens/ (or the
# folder given): the product editor opened on a real instance under a virtual screen, and walked
# as a user walks it.
#   scripts/editor_screens.sh [folder]
set -euo pipefail
cd "$(dirname "$0")/.."

OUT=$(realpath -m "${1:-docs/screens}")
mkdir -p "$OUT"
TLVN_SCREENS_DIR="$OUT" TLVN_BUILD_TARGETS=tlvn_tests TLVN_JOBS=1 \
    scripts/test.sh -R '(ProductEditorWalk|ModulationWalk)\.' --output-on-failure
echo "Pictures in $OUT"
