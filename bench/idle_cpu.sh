#!/usr/bin/env bash
# Periconf's idle CPU with a mouse attached: the process's user + system time over SECONDS seconds of
# doing nothing, as a share of one core, on the desktop's default clock. Goal: under 1 % of a core.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/periconf_session.sh
seconds=${SECONDS_IDLE:-10}
unset WIN32_TIMER_RESOLUTION_MS WIN32_DEBUG_OUTPUT
start_session --plug wired
for _ in $(seq 200); do [ "$(entry_shown 0)" = 1 ] && break; sleep 0.05; done
sleep 3  # the connect and the first polls are done
ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
hz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "idle CPU with a mouse attached: %.2f %% of a core over %d s (goal: under 1 %%)\n", 100 * t / hz / s, s }'
