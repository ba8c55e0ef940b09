#!/usr/bin/env bash
# What an unplugged model costs the hidsim daemon: its resident memory before and after CYCLES (200)
# cycles of "plug wired", EVENTS (20) device events (each one a captured report), "unplug". An unplugged
# model keeps only what a replug needs, so the growth per cycle stays small and does not follow the
# captures. Goal: under 5 kB a cycle (it was 26 kB, without any capture).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}/bin
[ -x "$bin/hidsim" ] || {
  echo "build first: bash scripts/setup.sh" >&2
  exit 1
}
session=$(mktemp -d "${TMPDIR:-/tmp}/hidsim-unplugged-XXXXXX")
mkdir -p "$session/desktop"
export WIN32_DESKTOP_DIR=$session/desktop HIDSIM_SOCKET=$session/desktop/hidsim.sock
unset WIN32_DEBUG_OUTPUT
"$bin/hidsim" serve >"$session/hidsim.log" 2>&1 &
sim_pid=$!
trap '"$bin/hidsim" stop >/dev/null 2>&1 || kill "$sim_pid" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$session"' EXIT
for _ in $(seq 100); do grep -q listening "$session/hidsim.log" 2>/dev/null && break; sleep 0.1; done
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$sim_pid/status"; }
cycles=${CYCLES:-200}
events=${EVENTS:-20}
# One cycle first, so that what every daemon allocates once is not counted.
"$bin/hidsim" unplug "$("$bin/hidsim" plug wired)" >/dev/null
before=$(rss)
for _ in $(seq "$cycles"); do
  id=$("$bin/hidsim" plug wired)
  for _ in $(seq "$events"); do "$bin/hidsim" event "$id" sync >/dev/null; done
  "$bin/hidsim" unplug "$id" >/dev/null
done
after=$(rss)
listed=$("$bin/hidsim" list | grep -c "unplugged, kept for replug" || true)
awk -v b="$before" -v a="$after" -v n="$cycles" -v l="$listed" 'BEGIN {
  printf "hidsim daemon: %d kB -> %d kB over %d plug/unplug cycles, %.1f kB a cycle (goal: under 5 kB); %d models listed as kept for replug\n", b, a, n, (a - b) / n, l
}'
