#!/bin/sh
# The app as a screen reader sees it: starts a virtual display, a D-Bus session with the AT-SPI
# bus and the app (with Qt's accessibility bridge on), then walks the accessible tree of home,
# the editor with each panel, the result screen, its share sheet and the share screen, and lists
# every push button without a name (scripts/screen_reader_check.py).
#
#   scripts/screen_reader_check.sh [PROGRAM]      (default: build/bin/videofilters)
#
# Needs the Debian packages at-spi2-core, python3-pyatspi, dbus-x11 and xvfb (and Debian's own
# /usr/bin/python3, which the pyatspi package installs into). The app runs in a
# scratch home of its own (its photo library starts with the bundled sample movies).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../build/bin/videofilters}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"
# One edited movie, so My Videos has a movie whose share screen the walk reaches.
mkdir -p "$scratch/data/videofilters/Documents"
cp "$here/../resources/files/sample.mov" "$scratch/data/videofilters/Documents/Edited.mov"
export HOME=$scratch XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config XDG_CACHE_HOME=$scratch/cache
export XDG_RUNTIME_DIR=$scratch/runtime
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
# A sanitizer build reports what a killed app still held: not what this check is about.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
exec xvfb-run -a -s "-screen 0 1024x1024x24" dbus-run-session -- sh -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  bus=$!
  sleep 1
  "$0" --screen 375x812 &
  app=$!
  status=0
  /usr/bin/python3 "$1" || status=$?
  kill $app 2>/dev/null || true
  kill $bus 2>/dev/null || true
  exit $status
' "$program" "$here/screen_reader_check.py"
