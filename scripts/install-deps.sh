#!/usr/bin/env bash
# Installs the Debian packages ZAN needs, only those that are missing.
#   scripts/install-deps.sh build   - what ./run.sh needs to build and run ZAN
#   scripts/install-deps.sh test    - additionally what ./test.sh needs
set -euo pipefail

# python3-dev + pybind11-dev: the Python module zan; python3-numpy: its optics tables;
# nlohmann-json3-dev: every JSON text ZAN writes or reads (RFC 8259 strings, a real parser);
# libyaml-cpp-dev: study files of error ensembles; libssl-dev: the SHA-256 of the lattice a
# study records; libopenmpi-dev + openmpi-bin: zan-mpi; libpagmo-dev: NSGA-II and
# hypervolumes of the multi-objective optimisation (zan moga).
build_packages=(cmake ninja-build g++ libgtest-dev libbenchmark-dev qt6-base-dev qt6-svg-dev
                python3-dev pybind11-dev python3-numpy nlohmann-json3-dev libyaml-cpp-dev libssl-dev
                libopenmpi-dev openmpi-bin libpagmo-dev)
# clang + compiler-rt: libFuzzer targets and the sanitizer build; ccache: fast rebuilds; libwmf-bin: an independent reader of our WMF files
# (fonts-urw-base35: the fonts it needs to convert any text, only recommended by Debian);
# gnuplot-nox: runs the generated gnuplot scripts; python3: reads the CSV and JSON tables as
# Python users do; xvfb + xauth: GUI screenshots under a virtual X server; python3-pytest: the
# tests of the Python module; python3-pandas: its to_pandas.
test_packages=(clang libclang-rt-14-dev ccache libwmf-bin fonts-urw-base35 gnuplot-nox python3 xvfb xauth
               python3-pytest python3-pandas)

wanted=("${build_packages[@]}")
if [ "${1:-build}" = "test" ]; then
  wanted+=("${test_packages[@]}")
fi

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
