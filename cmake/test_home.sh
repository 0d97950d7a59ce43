#!/bin/sh
# Runs one test process in a home of its own: data, config, cache, temporary and runtime folders
# that no other test process sees, made empty when the test starts. Tests run side by side and
# write the same settings, library and working file names, so nothing of this may be shared.
#
# The home is named after the test program and the test it runs (its --gtest_filter), under
# VF_TEST_HOMES: the last run of each test stays there to look at, and a rerun starts clean.
# The runtime and temporary folders hold sockets, whose paths must stay short (108 bytes), so
# they live under /tmp, in a folder named by a digest of the home's path. Shared for the whole
# build: the fixture clips made once (VF_TEST_SHARED_CACHE) and the sound server (PULSE_SERVER),
# both set by the caller.
set -u
homes=${VF_TEST_HOMES:?the folder of the test homes}
program=$(basename "$1")
test_name=discovery
for argument in "$@"; do
  case "$argument" in --gtest_filter=*) test_name=${argument#--gtest_filter=} ;; esac
done
# A test name may hold '/' (parameterised tests) and a filter '*' or ':'.
test_name=$(printf '%s' "$test_name" | tr -c 'A-Za-z0-9._-' '_')
home="$homes/$program/$test_name"
short="/tmp/vf-home-$(printf '%s' "$home" | md5sum | cut -c1-16)"
runtime=$short/runtime
rm -rf "$home" "$short"
mkdir -p "$home/data" "$home/config" "$home/cache" || exit 1
mkdir -m 700 "$short" "$runtime" "$short/tmp" || exit 1
HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
TMPDIR=$short/tmp XDG_RUNTIME_DIR=$runtime
export HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME TMPDIR XDG_RUNTIME_DIR
exec "$@"
