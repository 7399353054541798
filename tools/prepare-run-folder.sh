#!/usr/bin/env bash
# Installs the built programs into <build>/run (cmake --install: the updater folder
# Update<version> with the version folder inside, see cmake/PelmarInstall.cmake) and lays out the
# face models in the updater folder, the programs' working folder.
# models/ gets links to the shared models (../shared/models, or $PELMAR_SHARED_DIR), never copies:
# the detector; the real face parser (faceparser-unet) under the parser's file names, else the
# random-weight pplitesegt12; the 106-point landmark network, else the dlib-backed landmark folder.
set -euo pipefail
build=${1:?usage: prepare-run-folder.sh <build-dir>}
root=$(cd "$(dirname "$0")/.." && pwd)
cmake --install "$build" --prefix "$build/run" >/dev/null
# Links to the build tree that earlier versions of this script put there.
for old in "$build/run/PelMar" "$build/run/Update_Pelmar"; do
  if [ -L "$old" ]; then rm -f "$old"; fi
done
run="$build/run/$(sed -n 's/^updater_folder=//p' "$build/pelmar-install-layout.txt")"

shared=${PELMAR_SHARED_DIR:-$root/../shared}
models="$run/models"
mkdir -p "$models"
marker=.made-by-prepare-run-folder

# True when `entry` is missing or something this script made earlier (a link, or a folder it
# marked, or a landmark folder of the dlib fallback), so it may be laid out again.
replaceable() {
  local entry=$1
  [ ! -e "$entry" ] && [ ! -L "$entry" ] && return 0
  [ -L "$entry" ] && return 0
  [ -e "$entry/$marker" ] && return 0
  grep -qs '^backend = dlib-shape-predictor' "$entry/pose_model.ini" && return 0
  return 1
}

if [ -e "$shared/models/scrfd" ] && replaceable "$models/scrfd"; then
  ln -sfn "$(realpath "$shared/models/scrfd")" "$models/scrfd"
elif [ ! -e "$models/scrfd" ]; then
  echo "warning: $shared/models/scrfd not found; PelMar cannot load its face models" >&2
fi

parser="$models/pplitesegt12"
if [ -e "$shared/models/faceparser-unet/face12_seg_unetsmall.param" ] && replaceable "$parser"; then
  rm -rf "$parser"
  mkdir -p "$parser"
  touch "$parser/$marker"
  for ext in param bin; do
    ln -sfn "$(realpath "$shared/models/faceparser-unet/face12_seg_unetsmall.$ext")" \
      "$parser/face12_seg_pplitesegb-opt.$ext"
  done
elif [ -e "$shared/models/pplitesegt12" ] && replaceable "$parser"; then
  rm -rf "$parser"
  ln -sfn "$(realpath "$shared/models/pplitesegt12")" "$parser"
elif [ ! -e "$parser" ]; then
  echo "warning: no face parser in $shared/models; PelMar cannot load its face models" >&2
fi

landmarks="$models/rtmpose-m-ort-lapa134"
if [ -e "$shared/models/landmark-pfld106/pfld106-lite.param" ] && replaceable "$landmarks"; then
  rm -rf "$landmarks"
  python3 "$root/tools/write-pfld-landmark-model.py" "$landmarks" \
    --network "$shared/models/landmark-pfld106"
  touch "$landmarks/$marker"
elif replaceable "$landmarks" &&
  ! grep -qs '^backend = dlib-shape-predictor' "$landmarks/pose_model.ini"; then
  rm -rf "$landmarks"
  python3 "$root/tools/write-landmark-model.py" "$landmarks"
fi
