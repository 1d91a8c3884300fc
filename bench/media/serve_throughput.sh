#!/usr/bin/env bash
# Throughput and peak resident memory of the media server sending one 1 GiB file to 1, 4 and 8
# concurrent curl clients on 127.0.0.1, against a plain read of the same file (cat > /dev/null).
#
# usage: bench/media/serve_throughput.sh <build-dir> [--generated] [size-MiB]
#   --generated  fill the file with random bytes (default: a sparse file, no disk reads)
set -euo pipefail

build=${1:?usage: serve_throughput.sh <build-dir> [--generated] [size-MiB]}
shift
generated=0
if [[ "${1:-}" == "--generated" ]]; then generated=1; shift; fi
size_mib=${1:-1024}
driver="$build/bench/media/serve_media_driver"
[[ -x "$driver" ]] || { echo "missing $driver: build the target serve_media_driver" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is needed" >&2; exit 1; }

work=$(mktemp -d)
driver_pid=
cleanup() {
    [[ -n "$driver_pid" ]] && kill "$driver_pid" 2>/dev/null || true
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
rate() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%8.1f MiB/s", b / 1048576 / s }'; }

# n concurrent runs of a command; prints the aggregate rate.
measure() {
    local n=$1; shift
    local start end
    start=$(now)
    for ((i = 0; i < n; i++)); do "$@" & done
    wait
    end=$(now)
    rate "$((bytes * n))" "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
}

coproc DRIVER { exec "$driver" "$work" 0; }
driver_pid=$DRIVER_PID
read -r _ port <&"${DRIVER[0]}"
url="http://127.0.0.1:$port/media/bench.mov"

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

# Both sides read the file from the page cache: one read first, so the first round is not the
# only one that pays for filling it.
cat "$file" > /dev/null

printf "file: %d MiB (%s)\n" "$size_mib" "$([[ $generated == 1 ]] && echo random || echo sparse)"
printf "%-9s %-22s %-22s\n" clients "media server" "cat > /dev/null"
for n in 1 4 8; do
    served=$(measure "$n" curl -s -o /dev/null "$url")
    plain=$(measure "$n" sh -c "cat '$file' > /dev/null")
    printf "%-9s %-22s %-22s\n" "$n" "$served" "$plain"
done
kill "$sampler_pid" 2>/dev/null || true
printf "server resident, sampled maximum while serving: %s kB\n" "$(cat "$work/rss-max")"

kill -TERM "$driver_pid"
read -r _ peak <&"${DRIVER[0]}"
wait "$driver_pid" 2>/dev/null || true
driver_pid=
printf "server peak resident: %s\n" "$peak"
