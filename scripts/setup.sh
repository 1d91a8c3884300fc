#!/usr/bin/env bash
# Installs the missing Debian packages and builds into build/. Sourced by ./run and ./test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

missing=()
while read -r pkg; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < "$root/scripts/packages.txt"

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build="${TANDREL_BUILD_DIR:-$root/build}"
# A compiler cache, where the machine has one, makes rebuilds across work trees cheap.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Clang unless CC and CXX say otherwise: the whole build takes a fifth less processor time than with
# GCC, which counts where CI has two cores. A build folder set up with another compiler starts afresh.
# TANDREL_BUILD_BENCHMARKS=OFF leaves the benchmarks out; TANDREL_BENCHMARKS_IN_ALL=OFF leaves them
# to the target tandrel_benchmarks (./test builds them while the tests run).
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER="${CC:-clang}" -DCMAKE_CXX_COMPILER="${CXX:-clang++}" \
  -DTANDREL_BUILD_BENCHMARKS="${TANDREL_BUILD_BENCHMARKS:-ON}" \
  -DTANDREL_BENCHMARKS_IN_ALL="${TANDREL_BENCHMARKS_IN_ALL:-ON}" "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
