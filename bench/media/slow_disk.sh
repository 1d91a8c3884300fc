#!/usr/bin/env bash
# The media server against nginx on a slow disk: 8 clients download 8 files that are not in the
# system's cache while the disk reads at a few MiB/s, and meanwhile a page and a cue are asked for
# one at a time; prints their latency (median and slowest, ms) beside nginx's. A server whose event
# loop reads the disk answers them only once a read ends. The disk is slowed by a block-I/O
# throttle on the folder's device for the processes of this script (cgroup v1 blkio, or v2 io.max),
# the files dropped from the cache before each round (posix_fadvise DONTNEED): it needs root.
# The media server runs at the widest transfer width, as nginx reads with no limit.
#
# usage: bench/media/slow_disk.sh <build-dir> [rounds] [KiB/s] [probes]
set -euo pipefail

build=${1:?usage: slow_disk.sh <build-dir> [rounds] [KiB/s] [probes]}
rounds=${2:-3}
rate_kib=${3:-4096}
probes=${4:-20}
downloads=8
programs="$build/bench/media"
[[ -x "$programs/serve_media_driver" ]] || { echo "missing $programs/serve_media_driver" >&2; exit 1; }
[[ $(id -u) == 0 ]] || { echo "slow_disk.sh needs root, for the disk throttle" >&2; exit 1; }

driver_pid=
nginx_pid=
source "$(dirname "${BASH_SOURCE[0]}")/servers.sh"
make_bench_folder driver_pid nginx_pid

# The whole disk the folder lies on (a throttle is set on a disk, not on a partition).
device=$(findmnt -no SOURCE -T "$work" | sed 's|^/dev/||')
[[ -e /sys/class/block/$device/partition ]] && device=$(basename "$(readlink -f "/sys/class/block/$device/..")")
disk=$(cat "/sys/class/block/$device/dev")
throttle=http-slow-disk-$$
if [[ -d /sys/fs/cgroup/blkio ]]; then
    group=/sys/fs/cgroup/blkio/$throttle
    mkdir "$group"
    echo "$disk $((rate_kib << 10))" > "$group/blkio.throttle.read_bps_device"
else
    group=/sys/fs/cgroup/$throttle
    mkdir "$group"
    echo "$disk rbps=$((rate_kib << 10))" > "$group/io.max"
fi
leave_throttle() {
    remove_bench_folder
    while read -r pid; do echo "$pid" > "$(dirname "$group")/cgroup.procs" 2>/dev/null || true; done < "$group/cgroup.procs"
    rmdir "$group" 2>/dev/null || true
}
trap leave_throttle EXIT

head -c 32M /dev/urandom > "$work/media/0.mov"
for ((i = 1; i < downloads; i++)); do cp "$work/media/0.mov" "$work/media/$i.mov"; done
head -c 4096 /dev/urandom > "$work/media/page.html"
sync
echo $$ > "$group/cgroup.procs"

start_driver "$programs/serve_media_driver" "$work/media" 0 "$work/driver.out" driver_pid ours
start_nginx "$work" "$work/media" page.html nginx_pid theirs

evict() {
    python3 - "$work/media" <<'PY'
import os, sys
for name in os.listdir(sys.argv[1]):
    if name.endswith(".mov"):
        fd = os.open(os.path.join(sys.argv[1], name), os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)
PY
}

# probe <port> <method> <path>: one request's seconds.
probe() { curl -s -o /dev/null -X "$2" -w '%{time_total}\n' --max-time 60 "http://127.0.0.1:$1$3"; }

# round <server> <port> <page> <cue>: the latencies of a page and a cue while the downloads run.
round() {
    evict
    local clients=() i
    for ((i = 0; i < downloads; i++)); do
        curl -s -o /dev/null --max-time 120 "http://127.0.0.1:$2/media/$i.mov" &
        clients+=($!)
    done
    sleep 1
    for ((i = 0; i < probes; i++)); do
        probe "$2" GET "$3" >> "$work/page-$1"
        probe "$2" POST "$4" >> "$work/cue-$1"
    done
    kill "${clients[@]}" 2>/dev/null || true
    wait "${clients[@]}" 2>/dev/null || true
}

for server in ours theirs; do : > "$work/page-$server"; : > "$work/cue-$server"; done
for ((r = 0; r < rounds; r++)); do
    round ours "$ours" / /api/cue/none
    # nginx has no cue: a POST it refuses at once stands for a request answered without the disk.
    round theirs "$theirs" /media/page.html /media/page.html
done

# median and slowest, in ms
summary() { sort -n "$1" | awk '{ r[NR] = $1 * 1000 } END { printf "%.1f %.1f", r[int((NR + 1) / 2)], r[NR] }'; }
printf "disk read at %d KiB/s, %d downloads of 32 MiB, %d rounds of %d probes; ms (median slowest)\n" \
    "$rate_kib" "$downloads" "$rounds" "$probes"
printf "%-6s %-14s %-14s %s\n" what media-server nginx "ratio of medians"
for what in page cue; do
    read -r a a_max <<< "$(summary "$work/$what-ours")"
    read -r b b_max <<< "$(summary "$work/$what-theirs")"
    printf "%-6s %-14s %-14s %.2f\n" "$what" "$a $a_max" "$b $b_max" "$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')"
done
