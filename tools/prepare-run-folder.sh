#!/usr/bin/env bash
# Lays out an installation folder under <build>/run: the programs and what they read beside them.
set -euo pipefail
build=${1:?usage: prepare-run-folder.sh <build-dir>}
run="$build/run"
mkdir -p "$run"
ln -sf "$(realpath "$build/ps/PelMar")" "$run/PelMar"
ln -sf "$(realpath "$build/updater/Update_Pelmar")" "$run/Update_Pelmar"
