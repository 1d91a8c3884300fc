#!/usr/bin/env bash
# The media server against nginx under heads trickled a byte per send (trickled_heads): 50
# connections from one address, then 200 from four, each for `seconds`, each server fresh for each;
# a new and a kept-alive GET of a small file timed during and right after, and the processor time the
# server took over it. A driver other than the build's may be given, to compare an earlier build.
#
# usage: bench/media/trickled_heads.sh <build-dir> [seconds] [serve_media_driver] [servers]
#   servers: any of "ours nginx" (both by default)
set -euo pipefail

build=${1:?usage: trickled_heads.sh <build-dir> [seconds] [serve_media_driver]}
seconds=${2:-20}
programs="$build/bench/media"
driver=${3:-$programs/serve_media_driver}
servers=${4:-ours nginx}
for program in "$driver" "$programs/trickled_heads"; do
    [[ -x "$program" ]] || { echo "missing $program" >&2; exit 1; }
done

server_pid=
source "$(dirname "${BASH_SOURCE[0]}")/servers.sh"
make_bench_folder server_pid
head -c 4096 /dev/urandom > "$work/media/small.mov"
ulimit -n "$(ulimit -Hn)"

for server in $servers; do
    for shape in "50 1" "200 4"; do
        set -- $shape
        if [[ $server == ours ]]; then
            start_driver "$driver" "$work/media" default "$work/driver.out" server_pid port
        else
            rm -rf "$work/nginx"
            start_nginx "$work" "$work/media" small.mov server_pid port
        fi
        echo "$([[ $server == ours ]] && echo media-server || echo nginx), $1 connections from $2 addresses:"
        "$programs/trickled_heads" "$port" /media/small.mov "$1" "$2" "$seconds" | sed 's/^/  /'
        echo "  server processor time $(processor_seconds "$server_pid") s"
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
        server_pid=
    done
done
