#!/usr/bin/env bash
# Builds ZAN (installing missing Debian packages first) and runs it: the desktop program with
# the bundled example lattice when a display is available, otherwise the batch optics of it
# (parameter table on the terminal, optics files in build/release/example-optics).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only the two programs and what they link (the desktop one unless the build was configured
# without it); ./test.sh builds the tests and benchmarks.
targets=(zan)
if cmake --build build/release --target help | grep '^zan-gui:' >/dev/null; then targets+=(zan-gui); fi
cmake --build build/release -j "$(nproc)" --target "${targets[@]}"

example=examples/dba_ring.zan
if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x build/release/ui/zan-gui ]; then
  exec build/release/ui/zan-gui "$example" "$@"
fi
# The optics files go beside the build, not into examples/.
exec build/release/cli/zan optics "$example" --out build/release/example-optics "$@"
