#!/usr/bin/env bash
# Feeds a fuzz target's replay program its seeds once (a test of every tree).
#   fuzz/replay-seeds.sh <replay program> <target> <seed folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$3"
"$here/prepare-seeds.sh" "$2" "$3"
exec "$1" "$3"
