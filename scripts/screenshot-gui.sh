#!/usr/bin/env bash
# Shows the main window of zan-gui under a virtual X server (Xvfb) with a lattice loaded and
# saves a picture of it, to look at the window as a user sees it.
#   scripts/screenshot-gui.sh [BUILD-DIR] [LATTICE] [OUTPUT.png]
# Defaults: build/dev, tests/data/two_segments.zan, build/screenshots/main-window.png.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
lattice=${2:-tests/data/two_segments.zan}
output=${3:-build/screenshots/main-window.png}

program="$build/ui/zan-gui"
if [ ! -x "$program" ]; then
  echo "no $program: build the target zan-gui first" >&2
  exit 1
fi
mkdir -p "$(dirname "$output")"
# The program starts in a scratch directory, its home: start-up and exit files stay out of the tree.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
lattice=$(realpath "$lattice")
output=$(realpath "$output")
program=$(realpath "$program")
(cd "$home" && XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
   "$program" --screenshot "$output" "$lattice")
echo "wrote $output"
