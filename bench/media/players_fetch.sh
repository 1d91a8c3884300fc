#!/usr/bin/env bash
# Players fetching their media at once: `clients` connections (loopback_receiver) each take a file of
# `size` MiB (sparse) from the media server (at its shipped transfer width) and from nginx, in
# interleaved rounds, each server started once: the wall time of each round and the processor time the
# server took over it. A driver other than the build's may be given, to compare an earlier build.
#
# usage: bench/media/players_fetch.sh <build-dir> [clients] [size-MiB] [rounds] [serve_media_driver]
set -euo pipefail

build=${1:?usage: players_fetch.sh <build-dir> [clients] [size-MiB] [rounds] [serve_media_driver]}
clients=${2:-50}
size_mib=${3:-256}
rounds=${4:-3}
programs="$build/bench/media"
driver=${5:-$programs/serve_media_driver}
for program in "$driver" "$programs/loopback_receiver"; do
    [[ -x "$program" ]] || { echo "missing $program" >&2; exit 1; }
done

driver_pid=
nginx_pid=
source "$(dirname "${BASH_SOURCE[0]}")/servers.sh"
make_bench_folder driver_pid nginx_pid
truncate -s "$((size_mib << 20))" "$work/media/bench.mov"
head -c 4096 /dev/urandom > "$work/media/small.mov"
ulimit -n "$(ulimit -Hn)"
start_driver "$driver" "$work/media" default "$work/driver.out" driver_pid ours
start_nginx "$work" "$work/media" small.mov nginx_pid theirs

processes() { if [[ $1 == ours ]]; then echo "$driver_pid"; else server_processes "$nginx_pid"; fi; }
cpu_ticks() {
    local total=0 pid
    for pid in $(processes "$1"); do total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat"))); done
    echo "$total"
}
hz=$(getconf CLK_TCK)
echo "$clients clients x $size_mib MiB, $rounds interleaved rounds: wall s, server processor s"
for ((round = 0; round < rounds; round++)); do
    for server in ours theirs; do
        port=$([[ $server == ours ]] && echo "$ours" || echo "$theirs")
        before=$(cpu_ticks "$server")
        start=$(date +%s.%N)
        "$programs/loopback_receiver" "$port" /media/bench.mov "$clients" > /dev/null
        end=$(date +%s.%N)
        printf "  %-12s %6.1f %6.1f\n" "$([[ $server == ours ]] && echo media-server || echo nginx)" \
            "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')" \
            "$(awk -v t="$(($(cpu_ticks "$server") - before))" -v hz="$hz" 'BEGIN { print t / hz }')"
    done
done
