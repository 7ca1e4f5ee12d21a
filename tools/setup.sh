#!/usr/bin/env bash
# Installs everything the project needs on Debian 12, without questions. Safe to run again:
# nothing is fetched when every package is already there.
set -euo pipefail

packages=(
    build-essential cmake make ninja-build pkg-config patch
    juce-modules-source
    libcurl4-openssl-dev
    libgtest-dev libgmock-dev googletest
    libbenchmark-dev
    clang libclang-rt-14-dev
    valgrind
    librsvg2-bin fontconfig fonts-dseg fonts-liberation2
    xvfb libxtst-dev
)
# npm packs the text fonts; a machine whose nodejs already brings npm must not get Debian's,
# which conflicts with it.
command -v npm >/dev/null || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
