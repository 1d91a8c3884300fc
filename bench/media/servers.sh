# The servers the media benchmarks compare, for the scripts beside it to source: the media server
# (serve_media_driver) and nginx (Debian nginx-light, with a configuration of its own, sendfile on),
# each on a free loopback port and serving one folder. The caller kills them.

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# start_driver <serve_media_driver> <folder> <width> <output> <pid-variable> <port-variable>: starts
# serve_media_driver at a transfer width and waits until it listens.
start_driver() {
    local driver=$1 folder=$2 width=$3 out=$4
    "$driver" "$folder" "$width" > "$out" &
    printf -v "$5" %s $!
    while ! grep -q '^port ' "$out" 2>/dev/null; do
        kill -0 "${!5}" 2>/dev/null || { echo "serve_media_driver did not start" >&2; exit 1; }
        sleep 0.01
    done
    printf -v "$6" %s "$(awk '/^port / { print $2 }' "$out")"
}

# ensure_nginx: installs Debian's nginx-light where no nginx is found (through sudo when not root).
ensure_nginx() {
    { command -v nginx > /dev/null || [[ -x /usr/sbin/nginx ]]; } && return 0
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo=sudo
    $sudo apt-get install -y -qq --no-install-recommends nginx-light > /dev/null
}

# The variables named are set in the caller (no local here may bear their names).
# start_nginx <work-folder> <folder> <probe-file> <pid-variable> <port-variable>: starts nginx serving
# the folder under /media/ and waits until it answers for the probe file. Its workers run as another
# user when started as root: the folders must be readable to them.
start_nginx() {
    local work=$1 folder=$2 probe=$3 listening
    listening=$(free_port)
    mkdir -p "$work/nginx"
    cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes auto;
worker_rlimit_nofile 16384;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 8192; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:$listening backlog=1024;
        location /media/ { alias $folder/; }
    }
}
CONF
    local nginx
    nginx=$(command -v nginx || echo /usr/sbin/nginx)
    "$nginx" -p "$work/nginx" -c "$work/nginx/nginx.conf" 2> "$work/nginx/stderr" &
    printf -v "$4" %s $!
    printf -v "$5" %s "$listening"
    for _ in $(seq 200); do
        curl -s -o /dev/null "http://127.0.0.1:$listening/media/$probe" && break
        sleep 0.02
    done
}

# The processes of a server given its pid: nginx's master and its workers, or the driver alone.
server_processes() { echo "$1" $(pgrep -P "$1"); }

# processor_seconds <pid>: the processor seconds a server's processes have taken since they started.
processor_seconds() {
    local ticks=0 pid
    for pid in $(server_processes "$1"); do
        ticks=$((ticks + $(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0)))
    done
    awk -v ticks="$ticks" -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", ticks / hz }'
}

# make_bench_folder <pid-variable>...: a scratch folder `work` holding media/, readable by nginx's
# workers (another user when started as root); on exit the servers whose pids the named variables
# hold are killed and the folder removed.
make_bench_folder() {
    bench_pids=("$@")
    work=$(mktemp -d)
    trap remove_bench_folder EXIT
    chmod 755 "$work"
    mkdir -p "$work/media"
}
remove_bench_folder() {
    local name
    for name in "${bench_pids[@]}"; do
        [[ -n "${!name:-}" ]] && kill "${!name}" 2>/dev/null || true
    done
    sleep 0.2
    rm -rf "$work"
}
