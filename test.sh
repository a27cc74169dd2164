#!/usr/bin/env bash
# Builds ZAN and runs every test: the full build (core, CLI, GUI under the offscreen
# platform), the core tests again under AddressSanitizer + UndefinedBehaviorSanitizer,
# and a short libFuzzer run of each fuzz target. Installs missing Debian packages first.
set -uo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test || exit 1

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
passed=0
failed=0

# run_ctest DIR: runs a build's tests and adds its counts to the totals.
run_ctest() {
  local log
  log=$(mktemp)
  ctest --test-dir "$1" --output-on-failure -j "$jobs" | tee "$log"
  local line total nfail
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    echo "ctest in $1 gave no summary"
    failed=$((failed + 1))
  else
    nfail=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + total - nfail))
    failed=$((failed + nfail))
  fi
  rm -f "$log"
}

build() {  # build DIR CMAKE-ARGS...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir" -j "$jobs"
}

echo "== Full build"
if build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
  run_ctest build/release
else
  echo "full build failed"; failed=$((failed + 1))
fi

echo "== Python module tests"
# With the interpreter the module was built for; they skip with the reason when it was not built.
python=$(cat build/release/python/interpreter.txt 2>/dev/null || echo /usr/bin/python3)
summary=$("$python" -m pytest -q -rs tests/python 2>&1 | tee /dev/stderr | tail -n 1)
count() { grep -oE "[0-9]+ $1" <<<"$summary" | grep -oE '[0-9]+' || echo 0; }
passed=$((passed + $(count passed)))
failed=$((failed + $(count failed) + $(count error)))
grep -qE '[0-9]+ (passed|failed|skipped|error)' <<<"$summary" || { echo "pytest gave no summary"; failed=$((failed + 1)); }

echo "== Core tests under AddressSanitizer and UndefinedBehaviorSanitizer"
if build build/asan -DCMAKE_BUILD_TYPE=Debug -DZAN_CORE_ONLY=ON -DZAN_BUILD_GUI=OFF \
     -DZAN_SANITIZE=address,undefined; then
  ASAN_OPTIONS=detect_leaks=1 run_ctest build/asan
else
  echo "sanitizer build failed"; failed=$((failed + 1))
fi

echo "== Short fuzz runs"
if build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
     -DZAN_BUILD_FUZZ=ON -DZAN_CORE_ONLY=ON -DZAN_BUILD_TESTS=OFF -DZAN_SANITIZE=address,undefined; then
  if fuzz/run.sh build/fuzz "${ZAN_FUZZ_SECONDS:-40}"; then
    passed=$((passed + 1))
  else
    echo "fuzzing found a fault"; failed=$((failed + 1))
  fi
else
  echo "fuzz build failed"; failed=$((failed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
