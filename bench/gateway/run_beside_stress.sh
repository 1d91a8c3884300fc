#!/usr/bin/env bash
# Runs a command beside a processor load: `stress-ng --cpu` with twice as many workers as the cores
# given, and the command (with every process it starts, such as the player) pinned to the same cores,
# all at normal priority. The load stops, and is waited for, when the command ends.
#
# usage: bench/gateway/run_beside_stress.sh <cores, as taskset takes them: 6,7> <command> [arguments]
# e.g.   bench/gateway/run_beside_stress.sh 6,7 build/bench/gateway/tandrel_hostile_neighbour_bench \
#          --benchmark_filter='namingThisNode' [--player other/build/apps/tandrel-player]
set -euo pipefail
cores=${1:?usage: $0 <cores> <command> [arguments]}
shift
if ! command -v stress-ng >/dev/null; then
    echo "stress-ng is missing: apt-get install -y stress-ng" >&2
    exit 2
fi

workers=$((2 * $(taskset -c "$cores" nproc)))
taskset -c "$cores" stress-ng --cpu "$workers" --quiet &
load=$!
stop_load() {
    kill "$load" 2>/dev/null || true
    wait "$load" 2>/dev/null || true
}
trap stop_load EXIT
taskset -c "$cores" "$@"
