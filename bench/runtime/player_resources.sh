#!/usr/bin/env bash
# CPU share and resident memory of an idle headless player (remote control on, nobody pushing),
# measured over a span of seconds after it settled. Usage: player_resources.sh [seconds]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
player="${TANDREL_PLAYER:-$root/build/apps/tandrel-player}"
span="${1:-10}"
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT

port=$((40000 + RANDOM % 20000))
HOME="$home" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" \
  "$player" --headless -remoteControlEnabled YES -PlayerPort "$port" \
  -GatewayBroadcastAddress 127.0.0.1 -ControllerGatewayPort 9 >/dev/null 2>&1 &
pid=$!
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
sleep 3 # start-up is not idling
before=$(cpu)
sleep "$span"
after=$(cpu)
rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
echo "idle headless player over ${span} s: CPU $(awk -v a="$after" -v b="$before" -v t="$ticks" -v s="$span" 'BEGIN {printf "%.2f", 100 * (a - b) / t / s}') % of one core, resident ${rss} kB"
