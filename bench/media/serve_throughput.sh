#!/usr/bin/env bash
# Throughput and peak resident memory of the media server sending one 1 GiB file to 1, 4 and 8
# concurrent clients on 127.0.0.1, against the baseline the server aims at (within 80%): a plain
# copy of the same file over loopback TCP (loopback_copy_sender: read and send in cat's chunks),
# received by the same clients. The clients are curl, and loopback_receiver (no curl process,
# a 1 MiB receive buffer) so that the client is not the limit. A plain read of the file
# (cat > /dev/null) shows what the page cache gives. Each figure is the median of the rounds.
#
# usage: bench/media/serve_throughput.sh <build-dir> [--generated] [size-MiB] [rounds]
#   --generated  fill the file with random bytes (default: a sparse file, no disk reads)
set -euo pipefail

build=${1:?usage: serve_throughput.sh <build-dir> [--generated] [size-MiB] [rounds]}
shift
generated=0
if [[ "${1:-}" == "--generated" ]]; then generated=1; shift; fi
size_mib=${1:-1024}
rounds=${2:-3}
programs="$build/bench/media"
driver="$programs/serve_media_driver"
sender="$programs/loopback_copy_sender"
receiver="$programs/loopback_receiver"
for program in "$driver" "$sender" "$receiver"; do
    [[ -x "$program" ]] || {
        echo "missing $program: build serve_media_driver, loopback_copy_sender and loopback_receiver" >&2
        exit 1
    }
done
command -v curl >/dev/null || { echo "curl is needed" >&2; exit 1; }

work=$(mktemp -d)
driver_pid=
sender_pid=
sampler_pid=
cleanup() {
    for pid in "$sampler_pid" "$sender_pid" "$driver_pid"; do
        [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

file="$work/bench.mov"
if (( generated )); then
    head -c "$((size_mib << 20))" /dev/urandom > "$file"
else
    truncate -s "$((size_mib << 20))" "$file"
fi
bytes=$(stat -c %s "$file")

now() { date +%s.%N; }

# n concurrent runs of a command; prints the aggregate rate in MiB/s.
concurrently() {
    local n=$1; shift
    local start end pids=()
    start=$(now)
    for ((i = 0; i < n; i++)); do "$@" & pids+=($!); done
    wait "${pids[@]}"
    end=$(now)
    awk -v b="$((bytes * n))" -v a="$start" -v e="$end" 'BEGIN { printf "%.0f", b / 1048576 / (e - a) }'
}

# The median rate of `rounds` runs of a measuring command.
median() {
    for ((round = 0; round < rounds; round++)); do "$@"; echo; done | sort -n | awk '{ r[NR] = $1 } END { print r[int((NR + 1) / 2)] }'
}

curl_rate() { concurrently "$1" curl -s -o /dev/null "$2"; }
receiver_rate() { "$receiver" "${2%%/*}" "/${2#*/}" "$1" | awk '{ printf "%.0f", $1 }'; }
cat_rate() { concurrently "$1" sh -c "cat '$file' > /dev/null"; }
percent() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f%%", 100 * a / b }'; }

# Starts a program that prints "port <n>" once listening; sets `pid` and `port`.
start_listener() {
    local output="$work/$1.out"
    shift
    "$@" > "$output" &
    pid=$!
    while ! grep -q '^port ' "$output" 2>/dev/null; do
        kill -0 "$pid" 2>/dev/null || { echo "$* did not start" >&2; exit 1; }
        sleep 0.01
    done
    port=$(awk '/^port / { print $2 }' "$output")
}

start_listener driver "$driver" "$work" 0
driver_pid=$pid
served="$port/media/bench.mov"
start_listener sender "$sender" "$file"
sender_pid=$pid
copied="$port/bench.mov"

# VmHWM misses memory returned with madvise, so the resident size is also sampled while serving.
sample_rss() {
    local most=0 now
    while now=$(awk '/VmRSS/ { print $2 }' "/proc/$driver_pid/status" 2>/dev/null); do
        (( now > most )) && most=$now && echo "$most" > "$work/rss-max"
        sleep 0.05
    done
}
sample_rss &
sampler_pid=$!

# Every side reads the file from the page cache: one read first, so the first round is not the
# only one that pays for filling it.
cat "$file" > /dev/null

printf "file: %d MiB (%s), median of %d rounds, MiB/s\n" "$size_mib" \
    "$([[ $generated == 1 ]] && echo random || echo sparse)" "$rounds"
row="%-8s %-8s %-8s %-7s %-8s %-8s %-7s %-8s\n"
printf "$row" "" curl "" "" receiver "" "" ""
printf "$row" clients server copy server% server copy server% cat
for n in 1 4 8; do
    curl_served=$(median curl_rate "$n" "http://127.0.0.1:$served")
    curl_copied=$(median curl_rate "$n" "http://127.0.0.1:$copied")
    received_served=$(median receiver_rate "$n" "$served")
    received_copied=$(median receiver_rate "$n" "$copied")
    read_only=$(median cat_rate "$n")
    printf "$row" "$n" "$curl_served" "$curl_copied" "$(percent "$curl_served" "$curl_copied")" \
        "$received_served" "$received_copied" "$(percent "$received_served" "$received_copied")" "$read_only"
done
kill "$sampler_pid" 2>/dev/null || true
sampler_pid=
printf "server resident, sampled maximum while serving: %s kB\n" "$(cat "$work/rss-max")"

kill -TERM "$driver_pid"
wait "$driver_pid" 2>/dev/null || true
driver_pid=
printf "server peak resident:%s\n" "$(awk '/^peak-resident-kib/ { print $2 " kB" }' "$work/driver.out")"
