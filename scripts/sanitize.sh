#!/usr/bin/env bash
# Builds with a sanitizer into a folder of its own and runs the tests under it:
#   scripts/sanitize.sh address   AddressSanitizer with UndefinedBehaviorSanitizer, every test
#   scripts/sanitize.sh thread    ThreadSanitizer, the tests of the libraries that run threads
# Each test executable runs once whole in a shuffled order, as CTest registers it. Extra arguments
# go to ctest (e.g. -R media_tests). Reports in third-party libraries are silenced by
# scripts/sanitizers/<kind>.supp, each with its reason.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind="${1:-address}"
shift || true
jobs="${TANDREL_SANITIZE_JOBS:-4}"
build="$root/build/sanitize-$kind"
suppressions="$root/scripts/sanitizers"

case "$kind" in
  address)
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    targets=(all)
    selection=()
    ;;
  thread)
    flags="-fsanitize=thread"
    # The libraries that start threads, through their own test executables.
    tests=(media_tests media_decoding_tests http_tests media_server_tests gateway_tests runtime_tests av_tests capture_tests)
    targets=("${tests[@]}")
    # An executable whose cases are entries of their own is selected by every entry's name.
    selection=(-R "^($(IFS='|'; echo "${tests[*]}"))(\\..+)?\$")
    ;;
  *)
    echo "usage: $0 [address|thread] [ctest arguments...]" >&2
    exit 2
    ;;
esac
# Line tables only: stack traces with file and line, at a fraction of full debug information's cost.
flags="-O1 -g1 $flags"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Instrumented, every test runs several times slower than in a release build: each time-out is
# widened by this factor (the programs' tests under Xvfb with software GL are the slowest).
timeout_scale="${TANDREL_SANITIZE_TIMEOUT_SCALE:-4}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize "${launcher[@]}" \
  -DTANDREL_BUILD_BENCHMARKS=OFF -DTANDREL_BUILD_FUZZERS=OFF -DTANDREL_TEST_TIMEOUT_SCALE="$timeout_scale" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target "${targets[@]}" --parallel "$jobs"

# Every sanitized process writes its reports to a file of its own here, named by program and id:
# the programs the tests start (and what those start) report too, where a test that stops a
# program never reads its output.
reports="$build/reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:log_path=$reports/asan:log_exe_name=1"
export LSAN_OPTIONS="suppressions=$suppressions/leak.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan:log_exe_name=1"
# A process out of descriptors has false "invalid vptr" reports: the vptr check's runtime looks whether
# a vtable can be read through a pipe, which it cannot make then, and no suppression matches such a
# report; nor can the report's file be opened. The program's own reserve of descriptors is never lent
# (HTTPDescriptorShare), so a sanitized program at its limit shows a fault of ours, not the tool's: its
# reports are seen by running it with log_path=stderr.
# die_after_fork=0: a child that a library forks (D-Bus starting its own bus, for one) may start
# threads before it executes its program; the tests themselves never do.
export TSAN_OPTIONS="suppressions=$suppressions/thread.supp:halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:log_path=$reports/tsan:log_exe_name=1"
# The tests' own waits for a condition are widened by the same factor.
export TANDREL_TEST_TIMEOUT_SCALE="$timeout_scale"
start=$(date +%s)
status=0
# Two slots per job, as ./test gives: a programs' test takes one, any other two.
ctest --test-dir "$build" "${selection[@]}" --parallel "$((2 * jobs))" --output-on-failure "$@" || status=$?
echo "sanitize $kind: $(($(date +%s) - start)) s of tests"

# A leak report whose every frame past the sanitizer's allocator lies in no known module came from a
# library unloaded before the check: the windowed player's GL driver (Mesa's swrast_dri.so, closed by
# GLX at exit) is the one seen. Nothing of ours is ever unloaded, so such a leak cannot be ours; a
# module name cannot be matched by a suppression once it is gone.
from_unloaded_library_only() {
  grep -q "LeakSanitizer: detected memory leaks" "$1" && ! grep -q "ERROR: AddressSanitizer" "$1" &&
    ! grep -E '^ +#[0-9]+ ' "$1" | grep -v -e '(<unknown module>)$' -e '/libsanitizer/' -q
}
shopt -s nullglob
counted=()
for report in "$reports"/*; do
  if from_unloaded_library_only "$report"; then
    echo "sanitize $kind: not counted, leaks only from a library unloaded before the check: $report"
  else
    counted+=("$report")
  fi
done
if ((${#counted[@]})); then
  for report in "${counted[@]}"; do
    echo "=== $report"
    cat "$report"
  done
  echo "sanitize $kind: ${#counted[@]} processes reported (above, and kept in $reports)" >&2
  status=1
fi
exit "$status"
