#!/usr/bin/env bash
# The hostile invariant over many seeds: strangers sending from their own addresses (any number,
# command, coder and cost, as datagrams and posts) never put a stranger's state before the
# controller's next one, before and after the player follows it; and a controller that comes once
# strangers have spent their shared account (at show start, restarted on another port, or taking
# over from another host) has its composition decoded whole when it sends it again, as it re-pushes
# every half second, if its first was cut short where its share ended; and a stamp forged far ahead
# (kept across a restart of the player, or not) or a state of the controller taken late costs the
# controller no more than the takeover silence, after which its composition's first decode is taken;
# and, with every kind of hostile sender at once, a newcomer's composition is decoded within the
# order's bound (before any stranger that owes more, sent fewer times, or as often but after it, and
# after each ranked before it once at most).
# Runs the gateway and runtime tests' invariant cases with each seed of the strangers' traffic and
# prints the first seed that fails, or how many passed.
#
# usage: bench/gateway/hostile_seeds.sh <build dir> [seeds, default 200]
set -euo pipefail
build=${1:?usage: $0 <build dir> [seeds]}
seeds=${2:-200}
log="${TMPDIR:-/tmp}/hostile_seed.log"

for ((seed = 1; seed <= seeds; ++seed)); do
    if ! TANDREL_TEST_SEEDS=$seed "$build/tests/gateway/gateway_tests" --gtest_filter='HostileInvariantTest.*:HostileMixTest.*' >"$log" 2>&1 ||
        ! TANDREL_TEST_SEEDS=$seed "$build/tests/runtime/runtime_tests" --gtest_filter='HostileResumeInvariantTest.*' >"$log" 2>&1; then
        echo "first failing seed: $seed"
        grep -E 'Failure|seed ' "$log" | head -n 6
        exit 1
    fi
done
echo "$seeds seeds: the controller's state was decoded first, and its composition whole and taken, in every one"
