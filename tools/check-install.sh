#!/usr/bin/env bash
# Installs a build tree into a temporary prefix with `cmake --install`, checks the installation
# tree, then starts the installed PelMar under Xvfb in its updater folder (as Update_Pelmar and
# run.sh start it) and checks that what it writes lands in the installation and not in the build
# tree. Prints "install check passed" and exits 0 when everything holds.
set -euo pipefail
build=$(realpath "${1:?usage: check-install.sh <build-dir>}")
layout="$build/pelmar-install-layout.txt"
[ -f "$layout" ] || { echo "FAIL: $layout missing (configure the tree first)" >&2; exit 1; }
version=$(sed -n 's/^version=//p' "$layout")
updater_folder=$(sed -n 's/^updater_folder=//p' "$layout")
version_folder=$(sed -n 's/^version_folder=//p' "$layout")

work=$(mktemp -d "${TMPDIR:-/tmp}/pelmar-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null
updater="$prefix/$updater_folder"
program="$prefix/$version_folder/PelMar"

# The programs are regular files (not links into the build tree) and executable.
for f in "$program" "$updater/Update_Pelmar"; do
  if [ -L "$f" ] || [ ! -f "$f" ] || [ ! -x "$f" ]; then fail "$f is not an executable regular file"; fi
done

# The version record and the configuration name the built version; no storage account.
expect_line() {
  grep -qxF "$2" "$1" 2>/dev/null || fail "$1 lacks the line '$2'"
}
expect_line "$updater/versioninfo.ini" "[PelMar]"
expect_line "$updater/versioninfo.ini" "current_version=$version"
expect_line "$updater/versioninfo.ini" "last_failed_version=$version"
expect_line "$updater/versioninfo.ini" "exe_path=$program"
expect_line "$updater/UpdateConfig.ini" "update_current_version=$version"
expect_line "$updater/UpdateConfig.ini" "app_software_name=PelMar"
[ ! -e "$updater/storage.ini" ] || fail "an installation must not carry a storage account"

# Translations and pictures are compiled in: their names are in the resource tree of PelMar
# (stored as big-endian UTF-16).
python3 - "$program" <<'EOF' || failures=$((failures + 1))
import sys
data = open(sys.argv[1], "rb").read()
missing = [n for n in ("PelMar_CH.qm", "PelMar_EN.qm", "PelMar_KR.qm", "warning.png", "LOGO.png")
           if n.encode("utf-16-be") not in data]
if missing:
    print("FAIL: PelMar lacks the resources " + ", ".join(missing), file=sys.stderr)
    sys.exit(1)
EOF

# Start the installed program in its updater folder, wait for its first start to write the
# language setting and its log, then end it.
marker="$work/started"
touch "$marker"
sleep 1
home="$work/home"
mkdir -p "$home" "$work/runtime"
chmod 700 "$work/runtime"
export PROGRAM="$program"
(
  cd "$updater"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$work/runtime" \
    QT_QPA_PLATFORM=xcb LANG=C.UTF-8 \
    timeout 180 xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
      "$PROGRAM" >/dev/null 2>&1 &
      pid=$!
      for _ in $(seq 1 1200); do
        if [ -f "$(dirname "$PROGRAM")/translation.ini" ] && ls log/MAIN* >/dev/null 2>&1; then
          break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      sleep 3
      kill -0 "$pid" 2>/dev/null || { echo "FAIL: PelMar ended before it was stopped" >&2; exit 1; }
      kill -TERM "$pid"
      wait "$pid" 2>/dev/null || true
    '
) || fail "PelMar did not run under Xvfb"

[ -f "$prefix/$version_folder/translation.ini" ] || fail "translation.ini not written beside PelMar"
ls "$updater"/log/MAIN* >/dev/null 2>&1 || fail "no log in $updater/log"
if grep -qs "There isn't versioninfo.ini" "$updater"/log/MAIN*; then
  fail "PelMar did not find versioninfo.ini in its working folder"
fi

# Nothing written in the build tree: the folders the programs were built in, and the tree's top.
written=$(
  {
    find "$build/ps" "$build/updater" -newer "$marker" \
      \( -name '*.ini' -o -name log -o -name downloadPicture \) -print 2>/dev/null
    find "$build" -maxdepth 1 -newer "$marker" \
      \( -name '*.ini' -o -name log -o -name downloadPicture \) -print 2>/dev/null
  } | sort -u
)
[ -z "$written" ] || fail "PelMar wrote into the build tree: $written"

echo "written by PelMar in the installation:"
(cd "$prefix" && find . -newer "$marker" -print | sort | sed 's/^/  /')
if [ "$failures" -ne 0 ]; then
  echo "install check failed ($failures)" >&2
  exit 1
fi
echo "install check passed"
