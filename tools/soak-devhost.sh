#!/usr/bin/env bash
# Streams into one simulated unit for a long session and shows that the device host's memory stays
# bounded: tools/soak-devhost.sh [MINUTES] (default 30).
# The harness plays the built module in real time at 240 bpm, so the unit's tick record reaches its
# cap (2,097,152 ticks, 32 MB) after about 11 minutes; from then on the device host's resident
# memory must stay where it is. Prints the resident memory of both processes once a minute, then
# how much the device host grew over the last third of the run.
# Expects a plain build (tools/build.sh build, or QTAVO_BUILD_DIR); runs on its own socket.
set -euo pipefail

minutes=${1:-30}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QTAVO_BUILD_DIR:-$root/build}

work=$(mktemp -d)
started=()
cleanup() {
    [ ${#started[@]} -gt 0 ] && kill "${started[@]}" 2>/dev/null
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The plug-in finds its device host through the runtime folder: this run gets one of its own.
export XDG_RUNTIME_DIR=$work
mkdir -p "$work/qtavo"
socket=$work/qtavo/devhost.sock

"$build_dir/tools/devhost/qtavo-devhost" --socket "$socket" --unit metraxa >"$work/devhost.log" 2>&1 &
devhost=$!
started+=($devhost)
for _ in $(seq 1 100); do
    "$build_dir/tools/devctl/qtavo-devctl" --socket "$socket" list >/dev/null 2>&1 && break
    sleep 0.1
done

cat >"$work/soak.txt" <<EOF
rate 48000
block 256
realtime on
tempo 240
meter 4/4
stop 3 s
play $((minutes * 60)) bars
stop 1 s
EOF

"$build_dir/tools/host/qtavo-host_artefacts/Release/qtavo-host" \
    --plugin "$build_dir/QTavo_artefacts/Release/VST3/Q-TAVO.vst3" --script "$work/soak.txt" --realtime \
    >"$work/host.log" 2>&1 &
host=$!
started+=($host)

resident_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }
megabytes() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }

printf '%8s %16s %16s\n' "minute" "device host MB" "harness MB"
samples=()
for minute in $(seq 0 "$minutes"); do
    [ "$minute" -gt 0 ] && sleep 60
    kill -0 "$host" 2>/dev/null || { echo "the harness ended early:"; tail -5 "$work/host.log"; exit 1; }
    kb=$(resident_kb "$devhost")
    samples+=("$kb")
    printf '%8d %16s %16s\n' "$minute" "$(megabytes "$kb")" "$(megabytes "$(resident_kb "$host")")"
done

wait "$host" || true
echo
echo "The harness's report:"
tail -4 "$work/host.log"
echo "What the unit followed:"
"$build_dir/tools/devctl/qtavo-devctl" --socket "$socket" watch "$("$build_dir/tools/devctl/qtavo-devctl" --socket "$socket" list | awk 'NR == 1 { print $1 }')" --summary
from=$((minutes * 2 / 3))
growth=$(( samples[minutes] - samples[from] ))
printf '\nThe device host over minutes %d to %d: %s MB\n' "$from" "$minutes" "$(megabytes "$growth")"
