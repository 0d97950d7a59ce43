#!/bin/sh
# Runs a test with a data folder of its own (its Documents folder and photo library), made
# inside the shared one: tests run side by side and write the same working file names.
base=${XDG_DATA_HOME:-/tmp}
mkdir -p "$base" || exit 1
XDG_DATA_HOME=$(mktemp -d "$base/run.XXXXXX") || exit 1
export XDG_DATA_HOME
exec "$@"
