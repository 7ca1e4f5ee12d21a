#!/usr/bin/env bash
# Instructions per processBlock call, counted by callgrind (repeatable, unlike time):
#   bench/instructions-per-block.sh BENCH_BINARY [--scenario=NAME] [block sizes...]
# NAME is one of the benchmark's scenarios (playing, stopped, tempoChange, loopJump, hostCode,
# worstPlayHead); the default is playing, at 64, 512 and 4096 samples.
set -euo pipefail

bench=$1
shift
scenario=playing
if [[ ${1:-} == --scenario=* ]]; then
    scenario=${1#--scenario=}
    shift
fi
sizes=("${@:-64 512 4096}")
blocks=2000
out=$(mktemp)
trap 'rm -f "$out"' EXIT

for size in ${sizes[@]}; do
    valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
        --toggle-collect='PluginAudioProcessor::processBlock(*' \
        "$bench" --fixed-blocks=$blocks --block-size="$size" --scenario="$scenario" >/dev/null 2>&1
    total=$(callgrind_annotate "$out" | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
    echo "processBlock, $scenario, $size samples: $((total / blocks)) instructions per block"
done
