#!/usr/bin/env bash
# Lays out the seed inputs of one fuzz target in a folder: the files of fuzz/seeds/<target> and
# the few seeds that are made here rather than kept as binary files in the tree.
#   fuzz/prepare-seeds.sh <target> <folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
t=$1 corpus=$2
mkdir -p "$corpus"
if [ "$t" = ncnn_model ]; then
  # The model seeds get their weights here; the tree keeps only their .param texts.
  python3 "$here/make_model_seeds.py" "$here/seeds/ncnn_model" "$corpus"
elif [ -d "$here/seeds/$t" ]; then
  cp -n "$here/seeds/$t"/* "$corpus"/ 2>/dev/null || true
fi
if [ "$t" = unzip ]; then
  # A package seed: a folder, a file in it and one entry that tries to climb out.
  python3 - "$corpus" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1] + "/package.zip", "w") as z:
    z.writestr("1.4.002/", "")
    z.writestr("1.4.002/PelMar", "#!/bin/sh\n")
    z.writestr("../escape.txt", "x")
PY
fi
# A protogo getlastver reply (field 2 holding version "1.4.002").
[ "$t" = service_replies ] && printf '\x12\x09\x0a\x071.4.002' >"$corpus/getver.bin"
exit 0
