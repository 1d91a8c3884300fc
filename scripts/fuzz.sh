#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, coverage, address and undefined-behaviour sanitizers) in
# build/fuzz and runs each briefly over its kept corpus in tests/data/corpus/<target>/.
# `fuzz.sh build` only builds them, `fuzz.sh run` only runs what was built; no argument does both.
# Exits non-zero when a target finds a crash, or an input that takes more than its processor time
# (a slow input is a denial of service); keep that input in the corpus as a regression case.
set -euo pipefail
step="${1:-all}"
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
total_seconds="${TANDREL_FUZZ_SECONDS:-20}"
# Seconds of processor time one input may take, sanitizers included (see
# tests/fuzz/InputProcessorTime.h); the kept corpus runs far below it. libFuzzer's own limit is on
# wall time, which a loaded machine stretches many times over: it is left far wider, for an input
# that blocks without working.
export TANDREL_FUZZ_INPUT_SECONDS="${TANDREL_FUZZ_INPUT_SECONDS:-5}"
wall_seconds=$((TANDREL_FUZZ_INPUT_SECONDS * 40))
# Without optimisation: both sanitizers at -O1 took twice the processor time to compile, and the
# short run is bounded by time, not by the number of inputs tried.
flags="-O0 -gline-tables-only -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all"

if [[ "$step" != run ]]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Fuzz \
    -DTANDREL_BUILD_FUZZERS=ON -DTANDREL_BUILD_TESTS=OFF -DTANDREL_BUILD_BENCHMARKS=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
  cmake --build "$build" --target tandrel_fuzzers --parallel "$(nproc)"
fi
[[ "$step" == build ]] && exit 0

shopt -s nullglob
fuzzers=("$build"/fuzzers/*)
if ((${#fuzzers[@]} == 0)); then
  echo "fuzz: no targets"
  exit 0
fi
seconds=$((total_seconds / ${#fuzzers[@]}))
((seconds > 0)) || seconds=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The targets run side by side, as many at once as there are processors, each for its own time: the
# HTTP heads target spends most of its time waiting on the engine's deadlines, and one after
# another they left the processors idle for as long. Each writes its status beside its log.
at_once=$(nproc)
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  corpus="$root/tests/data/corpus/$name"
  artifacts="$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts" "$work/$name"
  while (($(jobs -rp | wc -l) >= at_once)); do
    wait -n || true
  done
  # New inputs go to a scratch folder; the kept corpus is only read.
  # A fixed seed keeps the short CI run repeatable; set TANDREL_FUZZ_SEED=0 for a fresh one each time.
  (
    status=0
    "$fuzzer" -seed="${TANDREL_FUZZ_SEED:-1}" -max_total_time="$seconds" -timeout="$wall_seconds" -rss_limit_mb=2048 -artifact_prefix="$artifacts/" \
      "$work/$name" "$corpus" >"$work/$name.log" 2>&1 || status=$?
    echo "$status" >"$work/$name.status"
  ) &
done
wait
failed=0
for fuzzer in "${fuzzers[@]}"; do
  name=$(basename "$fuzzer")
  if [[ "$(cat "$work/$name.status" 2>/dev/null)" == 0 ]]; then
    echo "fuzz: $name: $(grep -Eo 'Done [0-9]+ runs' "$work/$name.log" || echo done)"
  else
    tail -n 40 "$work/$name.log"
    echo "fuzz: $name FAILED; crash input in $build/artifacts/$name/ (copy it into $root/tests/data/corpus/$name/)"
    failed=1
  fi
done
exit "$failed"
