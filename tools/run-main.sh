#!/usr/bin/env bash
# Sets up the machine, builds the plug-in, installs the VST3 module into the user's VST3 folder
# and plays the default arrangement into the installed module in real time, printing what the
# module reports.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${QTAVO_BUILD_DIR:-$root/build}
vst3_dir=${QTAVO_VST3_DIR:-$HOME/.vst3}

"$root/tools/setup.sh"
"$root/tools/build.sh" "$build_dir" -- QTavo_VST3 qtavo-host

mkdir -p "$vst3_dir"
rm -rf "$vst3_dir/Q-TAVO.vst3"
cp -r "$build_dir/QTavo_artefacts/Release/VST3/Q-TAVO.vst3" "$vst3_dir/"
echo "Installed $vst3_dir/Q-TAVO.vst3"

"$build_dir/tools/host/qtavo-host_artefacts/Release/qtavo-host" \
    --plugin "$vst3_dir/Q-TAVO.vst3" \
    --script "$root/tools/host/scenarios/arrangement.txt" \
    --realtime
