#!/usr/bin/env bash
# Starts a PulseAudio sound server with a null sink for the tests' runtime folder, so the
# player's sound is tested against a real server on machines without sound hardware.
# Harmless when one already runs there. Usage: scripts/sound_server.sh RUNTIME_DIR
# Each test has a home of its own (no shared cookie), so the server takes any local client of
# its socket; the socket's folder is the user's own.
set -uo pipefail
runtime=${1:?runtime folder}
mkdir -p "$runtime"
chmod 700 "$runtime" 2>/dev/null || true
export XDG_RUNTIME_DIR=$runtime
command -v pulseaudio >/dev/null || { echo "pulseaudio is not installed: sound tests will be skipped"; exit 0; }
if ! pactl info >/dev/null 2>&1; then
  pulseaudio -D --exit-idle-time=-1 --system=false --disallow-exit -n \
    "--load=module-native-protocol-unix auth-anonymous=1" --load=module-null-sink >/dev/null 2>&1 || true
  for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
fi
pactl info >/dev/null 2>&1 || { echo "PulseAudio did not start: sound tests will be skipped"; exit 0; }
pactl list short sinks 2>/dev/null | grep -q null || pactl load-module module-null-sink >/dev/null 2>&1 || true
