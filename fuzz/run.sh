#!/usr/bin/env bash
# fuzz/run.sh BUILD_DIR SECONDS: runs every libFuzzer target built in BUILD_DIR/fuzz for
# SECONDS / (number of targets) seconds each, on a temporary copy of its seed corpus
# fuzz/corpus/<target>/ plus the shared lattices (../shared/lattices/*.zan) when present.
# Inputs that crash are kept in BUILD_DIR/fuzz-artifacts/. Exits non-zero on any fault.
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build_dir=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
shared_lattices="$root/../shared/lattices"

targets=()
for bin in "$build_dir"/fuzz/*_fuzzer; do
  [ -x "$bin" ] && targets+=("$bin")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build_dir/fuzz" >&2
  exit 1
fi
per_target=$((seconds / ${#targets[@]}))
[ "$per_target" -lt 1 ] && per_target=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$build_dir/fuzz-artifacts"
mkdir -p "$artifacts"

status=0
for bin in "${targets[@]}"; do
  name=$(basename "$bin")
  corpus="$work/$name"
  mkdir -p "$corpus"
  if [ -d "$root/fuzz/corpus/$name" ]; then
    cp "$root/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null
  fi
  if [ -d "$shared_lattices" ]; then
    cp "$shared_lattices"/*.zan "$corpus"/ 2>/dev/null
  fi
  echo "== $name for $per_target s"
  # -timeout: a single input taking longer counts as a hang.
  if ! "$bin" -max_total_time="$per_target" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$artifacts/$name-" -print_final_stats=1 "$corpus" > "$work/$name.log" 2>&1; then
    tail -n 40 "$work/$name.log"
    echo "$name: fault found (input kept in $artifacts)"
    status=1
  else
    grep -E '^(stat::number_of_executed_units|Done)' "$work/$name.log" | tr '\n' ' '
    echo
  fi
done
exit $status
