#!/usr/bin/env bash
# Instructions per processBlock call while playing, counted by callgrind (repeatable, unlike
# time): bench/instructions-per-block.sh BENCH_BINARY [block sizes...]
set -euo pipefail

bench=$1
shift
sizes=("${@:-64 512 4096}")
blocks=2000
out=$(mktemp)
trap 'rm -f "$out"' EXIT

for size in ${sizes[@]}; do
    valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
        --toggle-collect='PluginAudioProcessor::processBlock(*' \
        "$bench" --fixed-blocks=$blocks --block-size="$size" >/dev/null 2>&1
    total=$(callgrind_annotate "$out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
    echo "processBlock, $size samples: $((total / blocks)) instructions per block"
done
