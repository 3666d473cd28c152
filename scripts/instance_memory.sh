#!/usr/bin/env bash
# What each instance of the bundle holds, by the function that allocated it: runs the host
# bench's ten-instance benchmark under heaptrack and prints, for the allocations alive at the
# heap's peak (ten instances and one editor), a tenth of it (per instance; the editor's images
# and widgets are of one editor all the same) and the allocating function,
# largest first. Arguments: how many lines (default 30).
#   scripts/instance_memory.sh 40
set -euo pipefail

lines="${1:-30}"
here="$(cd "$(dirname "$0")/.." && pwd)"
bench="$here/build/bench/host/tlvn_host_bench_artefacts/Release/tlvn_host_bench"
[ -x "$bench" ] || { echo "build the host bench first: cmake --build build --target tlvn_host_bench" >&2; exit 1; }
command -v heaptrack >/dev/null || { echo "heaptrack is not installed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
run=(heaptrack -o "$work/trace" "$bench" --benchmark_filter=bundle_ten_instances)
if [ -z "${DISPLAY:-}" ]; then
    run=(xvfb-run -a "${run[@]}")
fi
"${run[@]}" | grep bundle_ten_instances

heaptrack_print -f "$work"/trace.* --print-peaks 1 --print-allocators 0 --print-temporary 0 --print-leaks 0 \
        --peak-limit "$lines" --sub-peak-limit 0 2>/dev/null |
    awk '
        function mib(text,   number, unit) {
            number = text + 0; unit = substr(text, length(text))
            if (unit == "K") return number / 1024
            if (unit == "M") return number
            if (unit == "G") return number * 1024
            return number / 1048576
        }
        / peak memory consumed over / { size = $1; getline; sub(/^ +/, ""); printf "%8.2f MiB  %s\n", mib(size) / 10, $0 }'
