#!/usr/bin/env bash
# The processor time the media server and nginx take to hold idle connections: `connections`
# kept-alive connections (50 from each of several loopback addresses, as separate machines would),
# each having had one small GET answered, held open for `seconds`; the server's processor seconds
# over that time. Each server starts fresh. A driver other than the build's may be given, to compare
# an earlier build. Run it inside its own network namespace (unshare -n) when other benchmarks run.
#
# usage: bench/media/idle_connections.sh <build-dir> [connections] [seconds] [serve_media_driver]
set -euo pipefail

build=${1:?usage: idle_connections.sh <build-dir> [connections] [seconds] [serve_media_driver]}
connections=${2:-1000}
seconds=${3:-30}
driver=${4:-$build/bench/media/serve_media_driver}
[[ -x "$driver" ]] || { echo "missing $driver" >&2; exit 1; }

server_pid=
source "$(dirname "${BASH_SOURCE[0]}")/servers.sh"
make_bench_folder server_pid
head -c 4096 /dev/urandom > "$work/media/small.mov"
ulimit -n "$(ulimit -Hn)"

# Opens the connections, has each answered once, prints "ready", holds them until stdin closes.
cat > "$work/hold_idle.py" <<'PY'
import socket, sys
port, count = int(sys.argv[1]), int(sys.argv[2])
held = []
for index in range(count):
    client = socket.socket()
    client.bind(("127.0.%d.%d" % (1 + index // 50 // 250, 1 + index // 50 % 250), 0))
    client.connect(("127.0.0.1", port))
    client.sendall(b"GET /media/small.mov HTTP/1.1\r\nHost: bench\r\n\r\n")
    answer = b""
    while b"\r\n\r\n" not in answer:
        answer += client.recv(65536)
    head, _, body = answer.partition(b"\r\n\r\n")
    length = int([line.split(b":")[1] for line in head.split(b"\r\n") if line.lower().startswith(b"content-length")][0])
    while len(body) < length:
        body += client.recv(65536)
    held.append(client)
print("ready", flush=True)
sys.stdin.read()
PY

# The processor ticks a server's processes have taken since they started.
ticks_of() {
    local ticks=0 pid
    for pid in $(server_processes "$1"); do
        ticks=$((ticks + $(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0)))
    done
    echo "$ticks"
}

printf "processor s over %d s holding %d idle kept-alive connections\n" "$seconds" "$connections"
for server in ours nginx; do
    if [[ $server == ours ]]; then
        start_driver "$driver" "$work/media" default "$work/driver.out" server_pid port
    else
        start_nginx "$work" "$work/media" small.mov server_pid port
    fi
    coproc holder { python3 "$work/hold_idle.py" "$port" "$connections"; }
    read -r ready <&"${holder[0]}"
    before=$(ticks_of "$server_pid")
    sleep "$seconds"
    after=$(ticks_of "$server_pid")
    holder_pid=$holder_PID
    eval "exec ${holder[1]}>&-"
    wait "$holder_pid" 2>/dev/null || true
    printf "%-12s %s\n" "$([[ $server == ours ]] && echo media-server || echo nginx)" \
        "$(awk -v t="$((after - before))" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", t / hz }')"
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
done
