#!/usr/bin/env bash
# Sets up the machine, builds the plug-in, installs the VST3 module into the user's VST3 folder,
# starts a device host with one simulated Metraxa when none is running, and plays the default
# arrangement into the installed module in real time, printing what the module reports and,
# live, what the unit follows; then the unit's ticks are set against the host's, and on one clock
# its clicks against the host's audio of the same beat. Last,
# the calibration loop: the harness records the unit's clicks, plays them back while it steps the
# module's wizard on a virtual display, and records them again, at 48 kHz and at 44.1 kHz.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QTAVO_BUILD_DIR:-$root/build}
vst3_dir=${QTAVO_VST3_DIR:-$HOME/.vst3}

"$root/tools/setup.sh"
"$root/tools/build.sh" "$build_dir" -- QTavo_VST3 qtavo-host qtavo-devhost qtavo-devctl

mkdir -p "$vst3_dir"
rm -rf "$vst3_dir/Q-TAVO.vst3"
cp -r "$build_dir/QTavo_artefacts/Release/VST3/Q-TAVO.vst3" "$vst3_dir/"
echo "Installed $vst3_dir/Q-TAVO.vst3"

devctl="$build_dir/tools/devctl/qtavo-devctl"
# The processes this script starts end with it, whatever happens.
started=()
temporary_files=()
cleanup() {
    [ ${#started[@]} -gt 0 ] && kill "${started[@]}" 2>/dev/null
    wait 2>/dev/null || true
    [ ${#temporary_files[@]} -gt 0 ] && rm -f "${temporary_files[@]}"
    return 0
}
trap cleanup EXIT

if ! "$devctl" list >/dev/null 2>&1; then
    "$build_dir/tools/devhost/qtavo-devhost" --unit metraxa >"$build_dir/devhost.log" 2>&1 &
    started+=($!)

    for _ in $(seq 1 100); do
        "$devctl" list >/dev/null 2>&1 && break
        sleep 0.1
    done
fi
echo "Device host units:"
"$devctl" list
unit=$("$devctl" list | awk 'NR == 1 { print $1 }')

# What the unit follows, live, beside the host's own report.
"$devctl" watch "$unit" >&2 &
watch_pid=$!
started+=($watch_pid)

ticks=$(mktemp)
temporary_files=("$ticks")
# With a display, the plug-in's own window shows while the arrangement plays.
window=()
[ -n "${DISPLAY:-}" ] && window=(--editor)
"$build_dir/tools/host/qtavo-host_artefacts/Release/qtavo-host" \
    --plugin "$vst3_dir/Q-TAVO.vst3" \
    --script "$root/tools/host/scenarios/arrangement.txt" \
    --realtime \
    --ticks "$ticks" \
    "${window[@]}"

kill "$watch_pid" 2>/dev/null || true
wait "$watch_pid" 2>/dev/null || true
echo
echo "What unit $unit followed:"
"$devctl" watch "$unit" --summary
echo
echo "The unit's ticks against the host's, and its clicks against the host's audio:"
"$devctl" compare "$unit" "$ticks"

# The calibration loop, the DAW's part played by the harness. The harness clicks the module's
# window through the display, so it gets a virtual display of its own, whatever the session has.
echo
echo "The calibration loop (takes of the unit's clicks, offsets from the host's beats):"
for scenario in calibration-48000-256 calibration-44100-512; do
    xvfb-run -a -s "-screen 0 800x600x24" "$build_dir/tools/host/qtavo-host_artefacts/Release/qtavo-host" \
        --plugin "$vst3_dir/Q-TAVO.vst3" \
        --script "$root/tools/host/scenarios/$scenario.txt" \
        --realtime --editor \
        | grep -E '^(prepare|take|calibration):'
done
