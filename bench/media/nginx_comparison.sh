#!/usr/bin/env bash
# The media server against nginx (Debian nginx-light, started here with its own configuration on a
# free loopback port, sendfile on) serving the same 1 GiB file to the same clients
# (loopback_receiver) in interleaved rounds: throughput and its ratio to nginx's for 1, 8 and 32
# clients, CPU seconds per GiB sent, peak resident memory; then a normal request's latency and the
# server's memory on the quiet server and under each attack: 500 slow heads and 1000 idle
# connections, 8 slow readers, 100 trickled bodies (busy_server_latency). The slow-reader row times
# one client's download of the file while one slow reader (curl at 200 KiB/s) takes the same file,
# on a media server at the shipped transfer width of 1: the goal is the 1-client figure.
#
# usage: bench/media/nginx_comparison.sh <build-dir> [size-MiB] [rounds]
set -euo pipefail

build=${1:?usage: nginx_comparison.sh <build-dir> [size-MiB] [rounds]}
size_mib=${2:-1024}
rounds=${3:-3}
programs="$build/bench/media"
for program in serve_media_driver loopback_receiver busy_server_latency; do
    [[ -x "$programs/$program" ]] || { echo "missing $programs/$program" >&2; exit 1; }
done
nginx=$(command -v nginx || echo /usr/sbin/nginx)
[[ -x "$nginx" ]] || { echo "nginx is needed (Debian nginx-light)" >&2; exit 1; }

driver_pid=
narrow_pid=
nginx_pid=
source "$(dirname "${BASH_SOURCE[0]}")/servers.sh"
make_bench_folder driver_pid narrow_pid nginx_pid
truncate -s "$((size_mib << 20))" "$work/media/bench.mov"
head -c 4096 /dev/urandom > "$work/media/small.mov"
bytes=$(stat -c %s "$work/media/bench.mov")
ulimit -n "$(ulimit -Hn)"

start_driver "$programs/serve_media_driver" "$work/media" 0 "$work/driver-0.out" driver_pid ours
start_driver "$programs/serve_media_driver" "$work/media" 1 "$work/driver-1.out" narrow_pid narrow
start_nginx "$work" "$work/media" small.mov nginx_pid theirs

# The processes of a server: the driver, or nginx's master and workers.
processes() { if [[ $1 == ours ]]; then echo "$driver_pid"; else server_processes "$nginx_pid"; fi; }
cpu_ticks() { local total=0; for pid in $(processes "$1"); do total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat"))); done; echo "$total"; }
peak_kib() { local total=0; for pid in $(processes "$1"); do total=$((total + $(awk '/VmHWM/ { print $2 }' "/proc/$pid/status"))); done; echo "$total"; }
port_of() { if [[ $1 == ours ]]; then echo "$ours"; else echo "$theirs"; fi; }

cat "$work/media/bench.mov" > /dev/null
declare -A rates ticks gib
for server in ours theirs; do ticks[$server]=0; gib[$server]=0; done
hz=$(getconf CLK_TCK)
median() { sort -n | awk '{ r[NR] = $1 } END { print r[int((NR + 1) / 2)] }'; }

printf "file: %d MiB (sparse), %d interleaved rounds, median MiB/s\n" "$size_mib" "$rounds"
printf "%-8s %-10s %-10s %-8s\n" clients media-server nginx ratio
for n in 1 8 32; do
    for server in ours theirs; do : > "$work/rates-$server"; done
    for ((round = 0; round < rounds; round++)); do
        for server in ours theirs; do
            before=$(cpu_ticks "$server")
            "$programs/loopback_receiver" "$(port_of "$server")" /media/bench.mov "$n" | awk '{ print $1 }' >> "$work/rates-$server"
            ticks[$server]=$((ticks[$server] + $(cpu_ticks "$server") - before))
            gib[$server]=$(awk -v a="${gib[$server]}" -v b="$((bytes * n))" 'BEGIN { print a + b / 1073741824 }')
        done
    done
    a=$(median < "$work/rates-ours")
    b=$(median < "$work/rates-theirs")
    printf "%-8s %-10.0f %-10.0f %-8.2f\n" "$n" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')"
done

# One client's MiB/s for the file while a slow reader takes it too (the slow reader is given half a
# second to have its transfer going).
beside_slow_reader() {
    curl -s -o /dev/null --limit-rate 200k "http://127.0.0.1:$1/media/bench.mov" &
    local slow=$!
    sleep 0.5
    "$programs/loopback_receiver" "$1" /media/bench.mov 1 | awk '{ print $1 }'
    kill "$slow" 2>/dev/null || true
    wait "$slow" 2>/dev/null || true
}
for server in ours theirs; do : > "$work/slow-$server"; done
for ((round = 0; round < rounds; round++)); do
    beside_slow_reader "$narrow" >> "$work/slow-ours"
    beside_slow_reader "$theirs" >> "$work/slow-theirs"
done
a=$(median < "$work/slow-ours")
b=$(median < "$work/slow-theirs")
printf "%-8s %-10.0f %-10.0f %-8.2f\n" "slow-reader" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')"
for server in ours theirs; do
    printf "%-12s CPU s/GiB %.3f, peak resident %d kB\n" "$([[ $server == ours ]] && echo media-server || echo nginx)" \
        "$(awk -v t="${ticks[$server]}" -v hz="$hz" -v g="${gib[$server]}" 'BEGIN { print t / hz / g }')" \
        "$(peak_kib "$server")"
done

echo "latency of a 4 KiB GET in ms (median p99) and the server's most resident memory (KiB) under each attack:"
echo "  quiet; busy: 500 slow heads + 1000 idle connections; slow-readers: 8 downloads at 200 KiB/s;"
echo "  trickled-bodies: 100 clients trickling declared 8 MiB bodies"
for server in ours theirs; do
    post=$([[ $server == ours ]] && echo /Gtandrel/state-update || echo /media/upload)
    echo "$([[ $server == ours ]] && echo media-server || echo nginx):"
    "$programs/busy_server_latency" "$(port_of "$server")" /media/small.mov 500 1000 /media/bench.mov "$post" \
        "$(processes "$server" | tr ' ' ',')" 200 | sed 's/^/  /'
done
