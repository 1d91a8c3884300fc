#!/usr/bin/env bash
# The processor time the media server and nginx take per answer of a 10 MB file, fetched by `clients`
# clients at once (loopback_receiver, a new connection each) until `answers` are sent, in interleaved
# rounds: medians and their ratio to nginx's. With `trace`, the system calls each server makes per
# answer over one more round (strace -c -f attached to it). With `ours` or `nginx` only that server is
# started and fetched from, once, so that two runs of the script can be timed whole, one against the other.
# A driver other than the build's may be given, to compare an earlier build.
#
# usage: bench/media/file_answer_cost.sh <build-dir> [answers] [clients] [rounds] [both|ours|nginx|trace]
#            [serve_media_driver]
set -euo pipefail

build=${1:?usage: file_answer_cost.sh <build-dir> [answers] [clients] [rounds] [both|ours|nginx|trace]}
answers=${2:-64}
clients=${3:-8}
rounds=${4:-5}
which=${5:-both}
programs="$build/bench/media"
driver=${6:-$programs/serve_media_driver}
for program in "$driver" "$programs/loopback_receiver"; do
    [[ -x "$program" ]] || { echo "missing $program" >&2; exit 1; }
done

driver_pid=
nginx_pid=
source "$(dirname "${BASH_SOURCE[0]}")/servers.sh"
make_bench_folder driver_pid nginx_pid
head -c 10000000 /dev/urandom > "$work/media/answer.mov"
cat "$work/media/answer.mov" > /dev/null
ulimit -n "$(ulimit -Hn)"
servers=(ours nginx)
[[ $which == ours || $which == nginx ]] && servers=("$which")
[[ $which == ours ]] || ensure_nginx
for server in "${servers[@]}"; do
    if [[ $server == ours ]]; then
        start_driver "$driver" "$work/media" default "$work/driver.out" driver_pid ours
    else
        start_nginx "$work" "$work/media" answer.mov nginx_pid theirs
    fi
done

processes() { if [[ $1 == ours ]]; then echo "$driver_pid"; else server_processes "$nginx_pid"; fi; }
port_of() { if [[ $1 == ours ]]; then echo "$ours"; else echo "$theirs"; fi; }
# The processor nanoseconds a server's threads have taken, from each thread's scheduler count: the
# process's utime and stime come in clock ticks (10 ms, a twentieth of a round of 64 answers), which
# alone moved a round's ratio by a tenth. The servers' threads live through the rounds, so none is lost.
# Without scheduler counts, the ticks.
cpu_ns() {
    local total=0 pid task
    for pid in $(processes "$1"); do
        if [[ -r /proc/$pid/schedstat ]]; then
            for task in /proc/"$pid"/task/*/schedstat; do total=$((total + $(awk '{ print $1 }' "$task"))); done
        else
            total=$((total + $(awk -v hz="$hz" '{ print int(($14 + $15) * 1e9 / hz) }' "/proc/$pid/stat")))
        fi
    done
    echo "$total"
}
median() { sort -n | awk '{ r[NR] = $1 } END { print r[int((NR + 1) / 2)] }'; }
hz=$(getconf CLK_TCK)
fetch() {
    for ((sent = 0; sent < answers; sent += clients)); do
        "$programs/loopback_receiver" "$(port_of "$1")" /media/answer.mov "$clients" > /dev/null
    done
}

if [[ $which == ours || $which == nginx ]]; then
    fetch "$which"
    exit 0
fi

printf "processor ms per answer of a 10 MB file, %d answers to %d clients at once: median of %d rounds\n" \
    "$answers" "$clients" "$rounds"
printf "%-14s %-10s %s\n" media-server nginx ratio
for server in ours nginx; do : > "$work/ms-$server"; done
for ((round = 0; round < rounds; round++)); do
    for server in ours nginx; do
        before=$(cpu_ns "$server")
        fetch "$server"
        awk -v t="$(($(cpu_ns "$server") - before))" -v n="$answers" 'BEGIN { printf "%.3f\n", t / 1e6 / n }' \
            >> "$work/ms-$server"
    done
done
a=$(median < "$work/ms-ours")
b=$(median < "$work/ms-nginx")
printf "%-14s %-10s %.2f\n" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')"
printf "each round's ratio: %s\n" "$(paste "$work/ms-ours" "$work/ms-nginx" | awk '{ printf "%.2f ", $1 / $2 }')"

if [[ $which == trace ]]; then
    command -v strace > /dev/null || { echo "strace is needed" >&2; exit 1; }
    for server in ours nginx; do
        echo "system calls per answer ($([[ $server == ours ]] && echo media-server || echo nginx)):"
        attach=()
        for pid in $(processes "$server"); do attach+=(-p "$pid"); done
        strace -qq -c -f -o "$work/trace-$server" "${attach[@]}" &
        tracer=$!
        sleep 1
        fetch "$server"
        kill -INT "$tracer"
        wait "$tracer" 2> /dev/null || true
        awk -v n="$answers" '$NF ~ /^[a-z_0-9]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" {
            printf "  %-16s %8.1f\n", $NF, $4 / n }' "$work/trace-$server" | sort -k2 -n -r | head -12
    done
fi
