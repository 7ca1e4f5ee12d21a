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

# Ninja schedules every object of every target as one pool, which keeps two cores busy to the end;
# a build folder made earlier keeps the generator it was made with.
generator=()
[ -f "$build_dir/CMakeCache.txt" ] || generator=(-G Ninja)

cmake -S "$root" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null

if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"
else
    cmake --build "$build_dir" -j "$jobs"
fi
