#!/usr/bin/env bash
# Runs every benchmark once at its smallest size, so that one a change broke is seen before it
# lands: each Google Benchmark executable runs the first (smallest) instance of each of its
# benchmarks for one iteration, and each benchmark with a main of its own runs with the smallest
# arguments it takes. The helpers the scripts in bench/ drive (servers, clients, drivers) run with
# their scripts, not here. Exits non-zero naming those that failed; each one's output is kept in
# <build>/bench-smoke/<name>.log.
#
# usage: bench/smoke.sh [build folder, default build/]
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bench="$build/bench"
logs="$build/bench-smoke"
mkdir -p "$logs"
export QT_QPA_PLATFORM=offscreen
# The benchmarks whose real sizes take minutes take smaller ones (bench/SmokeSize.h).
export TANDREL_BENCH_SMOKE=1
failed=()

run() {
  local name=$1
  shift
  local started=$SECONDS
  if "$@" >"$logs/$name.log" 2>&1; then
    echo "bench smoke: $name ($((SECONDS - started)) s)"
  else
    tail -n 20 "$logs/$name.log"
    echo "bench smoke: $name FAILED (whole output in $logs/$name.log)"
    failed+=("$name")
  fi
}

# A Google Benchmark executable: the first instance each benchmark lists (its smallest arguments),
# one iteration each.
google_benchmark() {
  local executable=$1
  local name
  name=$(basename "$executable")
  local listed
  if ! listed=$("$executable" --benchmark_list_tests 2>"$logs/$name.log"); then
    run "$name" false
    return
  fi
  local filter
  filter=$(printf '%s\n' "$listed" | awk -F/ 'NF && !seen[$1]++' | sed 's/[][(){}.*+?^$|\\]/\\&/g' | paste -sd'|')
  run "$name" "$executable" "--benchmark_filter=^($filter)\$" --benchmark_min_time=0
}

for executable in \
  model/records_bench model/foundation_bench model/composition_bench model/scene_bench \
  model/many_keys_bench model/budgeted_json_bench \
  players/tandrel_players_bench \
  gateway/tandrel_compression_bench gateway/tandrel_gateway_payload_bench \
  gateway/tandrel_costly_datagram_bench gateway/tandrel_linked_announcements_bench \
  gateway/tandrel_hostile_neighbour_bench \
  engine/engine_benchmark engine/playback_benchmark \
  runtime/tandrel_runtime_bench runtime/tandrel_player_flood_bench \
  ui/layer_list_bench ui/player_list_bench ui/tandrel_ui_playermanager_bench ui/slide_list_bench; do
  google_benchmark "$bench/$executable"
done

# Mains of their own, at their smallest arguments (see each source's usage).
run document_save_driver "$bench/document/document_save_driver" 1
run video_decode_benchmark "$bench/engine/video_decode_benchmark" 1
run live_input_benchmark "$bench/engine/live_input_benchmark" 1
run read_ahead_benchmark "$bench/engine/read_ahead_benchmark" 3 640x360
run stream_reload_benchmark "$bench/engine/stream_reload_benchmark" 2
run slide_show_benchmark "$bench/engine/slide_show_benchmark" 1
run body_memory_benchmark "$bench/media/body_memory_benchmark" 1 2 2
run remote_still_hosts "$bench/media/remote_still_hosts" 1 1
run small_cache_walk "$bench/media/small_cache_walk" 3 1 3
run preview_benchmark "$bench/ui/preview_benchmark"
run show_walk_benchmark "$bench/ui/show_walk_benchmark" 1 5
run frozen_volume_stall_driver "$bench/ui/frozen_volume_stall_driver" 0.2
run tandrel_player_soak "$bench/runtime/tandrel_player_soak" 1 0.05
run tandrel_window_bench xvfb-run -a -s "-screen 0 1920x1080x24" "$bench/runtime/tandrel_window_bench" 1 0
# A virtual network of its own, as the show rehearsal's: root only.
if [[ $(id -u) -eq 0 ]]; then
  run tandrel_controller_soak "$bench/runtime/tandrel_controller_soak" 1 0.05
else
  echo "bench smoke: tandrel_controller_soak not run (it needs root for its virtual network)"
fi

if ((${#failed[@]})); then
  echo "bench smoke: failed: ${failed[*]}"
  exit 1
fi
echo "bench smoke: every benchmark ran once at its smallest size"
