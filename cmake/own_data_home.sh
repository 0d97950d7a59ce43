#!/bin/sh
# Runs a test with a data folder and a cache folder of its own (its Documents, temporary
# folder and photo library), made inside the shared ones: tests run side by side and write the
# same working file names. Fixture clips made once for the whole build stay in the shared
# cache (VF_TEST_SHARED_CACHE).
data=${XDG_DATA_HOME:-/tmp}
cache=${XDG_CACHE_HOME:-/tmp}
mkdir -p "$data" "$cache" || exit 1
VF_TEST_SHARED_CACHE=$cache
XDG_DATA_HOME=$(mktemp -d "$data/run.XXXXXX") || exit 1
XDG_CACHE_HOME=$(mktemp -d "$cache/run.XXXXXX") || exit 1
export VF_TEST_SHARED_CACHE XDG_DATA_HOME XDG_CACHE_HOME
exec "$@"
