#!/usr/bin/env bash
# Builds ZAN and runs every test: the full build (core, CLI, GUI under the offscreen
# platform), one short run of every benchmark program, then one clang build with
# AddressSanitizer + UndefinedBehaviorSanitizer that serves both the core tests under the
# sanitizers and a short libFuzzer run of each fuzz target. Installs missing Debian packages
# first; compiles through ccache when it is there. Prints the time of each stage, and last the
# line "N passed, M failed, K skipped".
# Under CI=true the reference data in ../shared must be there: without it every comparison
# with the reference numbers would be skipped, so its absence fails the run.
set -uo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test || exit 1

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# ccache keys on paths relative to the repository, so a fresh clone elsewhere reuses the cache.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
passed=0
failed=0
skipped=0

if [ "${CI:-}" = "true" ] && { [ ! -d ../shared/reference ] || [ ! -d ../shared/lattices ]; }; then
  echo "CI: the reference data of ../shared (lattices/ and reference/) is not beside the"
  echo "    repository: every check against the reference numbers would be skipped"
  failed=$((failed + 1))
fi

# run_ctest DIR: runs a build's tests and adds its counts to the totals. ctest counts a
# skipped test (GTEST_SKIP) among those that did not fail and lists it as "(Skipped)".
run_ctest() {
  local log
  log=$(mktemp)
  ctest --test-dir "$1" --output-on-failure -j "$jobs" | tee "$log"
  local line total nfail nskip
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    echo "ctest in $1 gave no summary"
    failed=$((failed + 1))
  else
    nfail=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    nskip=$(grep -cE '^[[:space:]]*[0-9]+ - .*\(Skipped\)$' "$log")
    passed=$((passed + total - nfail - nskip))
    failed=$((failed + nfail))
    skipped=$((skipped + nskip))
  fi
  rm -f "$log"
}

# run_benchmarks DIR: runs every benchmark program of the directory once, as briefly as Google
# Benchmark allows (the figures are not looked at), so that a broken benchmark shows. A program
# fails when it exits with an error or reports one; one that only lacks the reference lattices
# of ../shared counts as skipped.
run_benchmarks() {
  local program log errors missing
  for program in "$1"/*_bench; do
    [ -x "$program" ] || continue
    log=$(mktemp)
    if ! "$program" --benchmark_min_time=0.001 >"$log" 2>&1; then
      errors=1
      missing=0
    else
      errors=$(grep -c 'ERROR OCCURRED' "$log")
      missing=$(grep -c "ERROR OCCURRED: 'reference lattice not found" "$log")
    fi
    if [ "$errors" -gt "$missing" ]; then
      cat "$log"
      echo "benchmark $(basename "$program") failed"
      failed=$((failed + 1))
    elif [ "$missing" -gt 0 ]; then
      echo "benchmark $(basename "$program"): skipped without ../shared"
      skipped=$((skipped + 1))
    else
      echo "benchmark $(basename "$program"): ran"
      passed=$((passed + 1))
    fi
    rm -f "$log"
  done
}

# stage NAME: starts timing a stage; the times are listed at the end.
stage_names=()
stage_times=()
stage_start=$SECONDS
stage() {
  stage_end
  echo "== $1"
  stage_names+=("$1")
  stage_start=$SECONDS
}
stage_end() {
  [ ${#stage_names[@]} -gt ${#stage_times[@]} ] && stage_times+=($((SECONDS - stage_start)))
  return 0
}

build() {  # build DIR CMAKE-ARGS...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir" -j "$jobs"
}

stage "Full build"
if build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
  stage "Tests"
  run_ctest build/release
  stage "One short run of every benchmark"
  run_benchmarks build/release/bench
else
  echo "full build failed"; failed=$((failed + 1))
fi

stage "Python module tests"
# With the interpreter the module was built for; they skip with the reason when it was not built.
python=$(cat build/release/python/interpreter.txt 2>/dev/null || echo /usr/bin/python3)
# (Its output is kept in a file: tee to /dev/stderr would reopen, and so truncate, a log file
# that standard error is redirected to.)
pylog=$(mktemp)
"$python" -m pytest -q -rs tests/python 2>&1 | tee "$pylog"
summary=$(tail -n 1 "$pylog")
rm -f "$pylog"
count() { grep -oE "[0-9]+ $1" <<<"$summary" | grep -oE '[0-9]+' || echo 0; }
passed=$((passed + $(count passed)))
failed=$((failed + $(count failed) + $(count error)))
skipped=$((skipped + $(count skipped)))
grep -qE '[0-9]+ (passed|failed|skipped|error)' <<<"$summary" || { echo "pytest gave no summary"; failed=$((failed + 1)); }

# One clang build with AddressSanitizer + UndefinedBehaviorSanitizer (at -O1, so that the tests
# run in reasonable time) for both the core tests and the fuzz targets.
stage "Sanitizer and fuzz build"
if build build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_CXX_COMPILER=clang++ \
     -DZAN_CORE_ONLY=ON -DZAN_BUILD_GUI=OFF -DZAN_BUILD_FUZZ=ON -DZAN_SANITIZE=address,undefined; then
  stage "Core tests under AddressSanitizer and UndefinedBehaviorSanitizer"
  ASAN_OPTIONS=detect_leaks=1 run_ctest build/sanitize
  stage "Short fuzz runs"
  if fuzz/run.sh build/sanitize "${ZAN_FUZZ_SECONDS:-40}"; then
    passed=$((passed + 1))
  else
    echo "fuzzing found a fault"; failed=$((failed + 1))
  fi
else
  echo "sanitizer and fuzz build failed"; failed=$((failed + 1))
fi
stage_end

echo "== Time of each stage"
for i in "${!stage_names[@]}"; do
  printf '%6d s  %s\n' "${stage_times[$i]}" "${stage_names[$i]}"
done
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
