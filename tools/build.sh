#!/usr/bin/env bash
# Configures and builds one configuration: tools/build.sh BUILD_DIR [cmake options...] [-- targets...]
set -euo pipefail

build_dir=$1
shift

options=()
targets=()
while [ $# -gt 0 ]; do
    if [ "$1" = "--" ]; then shift; targets=("$@"); break; fi
    options+=("$1")
    shift
done

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)

cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null

if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"
else
    cmake --build "$build_dir" -j "$jobs"
fi
