#!/usr/bin/env bash
# Lays out an installation folder under <build>/run: the programs and what they read beside them.
# models/ gets links to the shared detector and parser (../shared/models, or $PELMAR_SHARED_DIR)
# and, when it has none, the dlib-backed landmark model folder.
set -euo pipefail
build=${1:?usage: prepare-run-folder.sh <build-dir>}
root=$(cd "$(dirname "$0")/.." && pwd)
run="$build/run"
mkdir -p "$run"
ln -sf "$(realpath "$build/ps/PelMar")" "$run/PelMar"
ln -sf "$(realpath "$build/updater/Update_Pelmar")" "$run/Update_Pelmar"

shared=${PELMAR_SHARED_DIR:-$root/../shared}
models="$run/models"
mkdir -p "$models"
for m in scrfd pplitesegt12; do
  if [ -e "$shared/models/$m" ] && [ ! -e "$models/$m" ]; then
    ln -sfn "$(realpath "$shared/models/$m")" "$models/$m"
  elif [ ! -e "$models/$m" ]; then
    echo "warning: $shared/models/$m not found; PelMar cannot load its face models" >&2
  fi
done
if [ ! -e "$models/rtmpose-m-ort-lapa134" ]; then
  python3 "$root/tools/write-landmark-model.py" "$models/rtmpose-m-ort-lapa134"
fi
