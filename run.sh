#!/usr/bin/env bash
# Builds ZAN (installing missing Debian packages first) and runs it: the desktop program with
# the bundled example lattice when a display is available, otherwise the batch optics of it
# (parameter table on the terminal, optics files in build/release/example-optics).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh build
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)"

example=examples/dba_ring.zan
if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ -x build/release/ui/zan-gui ]; then
  exec build/release/ui/zan-gui "$example" "$@"
fi
# The optics files go beside the build, not into examples/.
exec build/release/cli/zan optics "$example" --out build/release/example-optics "$@"
