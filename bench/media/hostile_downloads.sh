#!/usr/bin/env bash
# The media server (at the shipped transfer width of 1) against nginx under hostile downloads, each
# server fresh for each attack, serving a 1 GiB file (sparse) and a 10 MiB one (the probe):
#   storm: 80 loopback addresses open 50 connections each (4,000, the server's limit), every one
#     asking for the large file, and close them unread (download_storm): the open descriptors
#     before, at the height and after, whether they come back, and a wired client's probe download
#     right after and once they are back;
#   slow readers: 2,000 clients take the large file at 4 KiB/s (slow_readers): the resident memory
#     with each reader's share, and the probe's download time meanwhile;
#   slow readers joining: the same, with the probe started 0.5, 2 and 5 s after they joined;
#   descriptors: the server started under a soft limit of 1,024 open descriptors (a desktop
#     session's usual; each server may raise its own, nginx by its worker_rlimit_nofile), 400
#     readers of the large file held open and the probes meanwhile (descriptor_shortage): how the
#     readers were answered, and the statuses and time of a 4 KiB file (as a page) and of the probe,
#     each coming back once when told to (503 with Retry-After), the wait counted;
#   descriptor limit: the same with the server's hard limit at 1,024 too (nothing to raise) and 700
#     readers, past what the limit holds.
# After each attack, the processor time the server took over it.
#
# usage: bench/media/hostile_downloads.sh <build-dir> [readers] [rate] [attacks]
#   attacks: any of "storm slow joining descriptors limit" (all by default)
set -euo pipefail

build=${1:?usage: hostile_downloads.sh <build-dir> [readers] [rate] [attacks]}
readers=${2:-2000}
rate=${3:-4096}
attacks=${4:-storm slow joining descriptors limit}
programs="$build/bench/media"
for program in serve_media_driver download_storm slow_readers descriptor_shortage; do
    [[ -x "$programs/$program" ]] || { echo "missing $programs/$program" >&2; exit 1; }
done
command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]] || { echo "nginx is needed (Debian nginx-light)" >&2; exit 1; }

server_pid=
source "$(dirname "${BASH_SOURCE[0]}")/servers.sh"
make_bench_folder server_pid
truncate -s 1G "$work/media/large.mov"
head -c 10M /dev/urandom > "$work/media/probe.mov"
head -c 4K /dev/urandom > "$work/media/small.mov"
ulimit -n "$(ulimit -Hn)"

# start <ours|nginx>: a fresh server; sets server_pid and port.
start() {
    if [[ $1 == ours ]]; then
        start_driver "$programs/serve_media_driver" "$work/media" 1 "$work/driver.out" server_pid port
    else
        rm -rf "$work/nginx"
        start_nginx "$work" "$work/media" probe.mov server_pid port
    fi
}
# A server that hangs is killed outright after five seconds.
stop() {
    kill "$server_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
}

hard=$(ulimit -Hn)
pids() { server_processes "$server_pid" | tr ' ' ','; }
for server in ours nginx; do
    name=$([[ $server == ours ]] && echo media-server || echo nginx)
    for attack in $attacks; do
        # The server starts under the limit; the clients raise theirs.
        if [[ $attack == limit ]]; then
            (ulimit -n 1024 && start "$server" && echo "$server_pid $port" > "$work/started")
            read -r server_pid port < "$work/started"
        else
            [[ $attack == descriptors ]] && ulimit -Sn 1024
            start "$server"
            ulimit -Sn "$hard"
        fi
        echo "$name, $attack:"
        case $attack in
        storm) "$programs/download_storm" "$port" /media/large.mov /media/probe.mov "$(pids)" ;;
        slow) "$programs/slow_readers" "$port" /media/large.mov /media/probe.mov "$(pids)" "$readers" "$rate" ;;
        joining)
            "$programs/slow_readers" "$port" /media/large.mov /media/probe.mov "$(pids)" "$readers" "$rate" 0.5,2,5
            ;;
        descriptors) "$programs/descriptor_shortage" "$port" /media/large.mov /media/small.mov,/media/probe.mov 400 ;;
        limit) "$programs/descriptor_shortage" "$port" /media/large.mov /media/small.mov,/media/probe.mov 700 ;;
        esac | sed 's/^/  /'
        echo "  server processor time $(processor_seconds "$server_pid") s"
        stop
    done
done
