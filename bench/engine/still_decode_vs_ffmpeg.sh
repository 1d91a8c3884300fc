#!/usr/bin/env bash
# A 16000 x 16000 still decoded by still_decode_driver (as a player shows it) and by the ffmpeg
# program (`ffmpeg -i <file> -f null -`): peak resident memory and wall time of each whole process,
# read by /usr/bin/time -v. The JPEG is a detailed test picture; the PNG is one colour (a small file
# whose picture is as large as any). Each measure is the best of `rounds` runs.
#
# usage: bench/engine/still_decode_vs_ffmpeg.sh <build dir> [rounds, default 1]
set -euo pipefail
build=${1:?usage: $0 <build dir> [rounds]}
rounds=${2:-1}
driver="$build/bench/engine/still_decode_driver"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -f lavfi -i testsrc2=s=16000x16000 -frames:v 1 -q:v 3 -y "$work/still.jpg"
ffmpeg -v error -f lavfi -i color=c=0x2080C0:s=16000x16000 -frames:v 1 -y "$work/still.png"

# Peak resident megabytes and wall seconds of one run of the command.
measure() {
    /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt"
    awk -F': ' '/Maximum resident/ { peak = $2 / 1024 }
                /Elapsed \(wall clock\)/ { n = split($2, t, ":"); wall = 0
                                           for (i = 1; i <= n; ++i) wall = wall * 60 + t[i] }
                END { printf "%.0f %.2f\n", peak, wall }' "$work/time.txt"
}

best() {
    local peak="" wall=""
    for ((i = 0; i < rounds; ++i)); do
        read -r p w < <(measure "$@")
        [[ -z "$peak" ]] || (($(echo "$p < $peak" | bc))) && peak=$p
        [[ -z "$wall" ]] || (($(echo "$w < $wall" | bc))) && wall=$w
    done
    echo "$peak MB peak, $wall s"
}

for still in still.jpg still.png; do
    echo "$still ($(du -h "$work/$still" | cut -f1)):"
    echo "  ours:   $(best "$driver" "$work/$still")"
    echo "  ffmpeg: $(best ffmpeg -v error -i "$work/$still" -f null -)"
done
