#!/usr/bin/env bash
# Builds PelMar (Release), installs it into build/release/run and starts the installed program in
# its updater folder. Arguments are passed on to PelMar.
set -euo pipefail
cd "$(dirname "$0")"
./tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMAR_BUILD_TESTS=OFF >/dev/null
cmake --build build/release
./tools/prepare-run-folder.sh build/release
layout=build/release/pelmar-install-layout.txt
version=$(sed -n 's/^version=//p' "$layout")
cd "build/release/run/$(sed -n 's/^updater_folder=//p' "$layout")"
exec "./$version/PelMar" "$@"
