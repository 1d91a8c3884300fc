#!/usr/bin/env bash
# The processor time the media server and nginx take per small request (a 4 KiB file), each on
# kept-alive connections and on a new connection for each request, in interleaved rounds of
# request_cost; and per GiB of a large file sent to 8 clients (loopback_receiver). Medians of the
# rounds, and their ratio to nginx's. A driver other than the build's may be given, to compare an
# earlier build.
#
# usage: bench/media/request_cost.sh <build-dir> [requests] [rounds] [serve_media_driver]
set -euo pipefail

build=${1:?usage: request_cost.sh <build-dir> [requests] [rounds] [serve_media_driver]}
requests=${2:-40000}
rounds=${3:-5}
programs="$build/bench/media"
driver=${4:-$programs/serve_media_driver}
for program in "$driver" "$programs/request_cost" "$programs/loopback_receiver"; do
    [[ -x "$program" ]] || { echo "missing $program" >&2; exit 1; }
done

driver_pid=
nginx_pid=
source "$(dirname "${BASH_SOURCE[0]}")/servers.sh"
make_bench_folder driver_pid nginx_pid
head -c 4096 /dev/urandom > "$work/media/small.mov"
truncate -s 1G "$work/media/large.mov"
cat "$work/media/large.mov" > /dev/null
ulimit -n "$(ulimit -Hn)"
start_driver "$driver" "$work/media" default "$work/driver.out" driver_pid ours
start_nginx "$work" "$work/media" small.mov nginx_pid theirs

processes() { if [[ $1 == ours ]]; then echo "$driver_pid"; else server_processes "$nginx_pid"; fi; }
port_of() { if [[ $1 == ours ]]; then echo "$ours"; else echo "$theirs"; fi; }
cpu_ticks() { local total=0; for pid in $(processes "$1"); do total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat"))); done; echo "$total"; }
median() { sort -n | awk '{ r[NR] = $1 } END { print r[int((NR + 1) / 2)] }'; }
hz=$(getconf CLK_TCK)

printf "processor ms per 1,000 requests of 4 KiB, and s per GiB sent to 8 clients: median of %d rounds\n" "$rounds"
printf "%-12s %-12s %-10s %s\n" what media-server nginx ratio
for mode in kept-alive new; do
    for server in ours theirs; do : > "$work/$mode-$server"; done
    for ((r = 0; r < rounds; r++)); do
        for server in ours theirs; do
            "$programs/request_cost" "$(port_of "$server")" /media/small.mov "$requests" "$mode" \
                "$(processes "$server" | tr ' ' ',')" | awk '{ print $1 }' >> "$work/$mode-$server"
        done
    done
    a=$(median < "$work/$mode-ours")
    b=$(median < "$work/$mode-theirs")
    printf "%-12s %-12s %-10s %.2f\n" "$mode" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')"
done
for server in ours theirs; do : > "$work/gib-$server"; done
for ((r = 0; r < rounds; r++)); do
    for server in ours theirs; do
        before=$(cpu_ticks "$server")
        "$programs/loopback_receiver" "$(port_of "$server")" /media/large.mov 8 > /dev/null
        awk -v t="$(($(cpu_ticks "$server") - before))" -v hz="$hz" 'BEGIN { print t / hz / 8 }' >> "$work/gib-$server"
    done
done
a=$(median < "$work/gib-ours")
b=$(median < "$work/gib-theirs")
printf "%-12s %-12s %-10s %.2f\n" "per-GiB" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')"
