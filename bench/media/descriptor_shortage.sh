#!/usr/bin/env bash
# The media server against nginx, each started under a soft limit of 1,024 open descriptors (a
# desktop session's usual), with 400 readers of a 1 GiB file (sparse) held open and a 10 MiB
# download meanwhile (descriptor_shortage): how the readers were answered and the download's status
# and time. Each server may raise its own limit at start (nginx by its worker_rlimit_nofile).
#
# usage: bench/media/descriptor_shortage.sh <build-dir> [readers] [soft-limit]
set -euo pipefail

build=${1:?usage: descriptor_shortage.sh <build-dir> [readers] [soft-limit]}
readers=${2:-400}
soft=${3:-1024}
programs="$build/bench/media"
for program in serve_media_driver descriptor_shortage; do
    [[ -x "$programs/$program" ]] || { echo "missing $programs/$program" >&2; exit 1; }
done
command -v nginx >/dev/null || [[ -x /usr/sbin/nginx ]] || { echo "nginx is needed (Debian nginx-light)" >&2; exit 1; }

work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
    sleep 0.2
    rm -rf "$work"
}
trap cleanup EXIT

chmod 755 "$work"
mkdir -p "$work/media"
truncate -s 1G "$work/media/large.mov"
head -c 10M /dev/urandom > "$work/media/probe.mov"
source "$(dirname "${BASH_SOURCE[0]}")/servers.sh"

stop() {
    kill "$server_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
}

hard=$(ulimit -Hn)
for server in ours nginx; do
    ulimit -Sn "$soft" # the servers start under it; the clients raise their own
    if [[ $server == ours ]]; then
        start_driver "$programs/serve_media_driver" "$work/media" 1 "$work/driver.out" server_pid port
    else
        start_nginx "$work" "$work/media" probe.mov server_pid port
    fi
    ulimit -Sn "$hard"
    printf '%s: ' "$([[ $server == ours ]] && echo media-server || echo nginx)"
    "$programs/descriptor_shortage" "$port" /media/large.mov /media/probe.mov "$readers"
    stop
done
