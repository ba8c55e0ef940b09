#!/usr/bin/env bash
# The CPU time of one command exchange through the hidsim daemon, client and daemon together, over
# COUNT (20000) exchanges with the wired mouse. Goal: under 50 us.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}/bin
[ -x "$bin/hidsim" ] && [ -x "$bin/hidsim_exchange_benchmark" ] || {
  echo "build first: bash scripts/setup.sh" >&2
  exit 1
}
session=$(mktemp -d "${TMPDIR:-/tmp}/hidsim-bench-XXXXXX")
mkdir -p "$session/desktop"
export WIN32_DESKTOP_DIR=$session/desktop HIDSIM_SOCKET=$session/desktop/hidsim.sock
unset WIN32_DEBUG_OUTPUT
"$bin/hidsim" serve --plug wired >"$session/hidsim.log" 2>&1 &
sim_pid=$!
trap '"$bin/hidsim" stop >/dev/null 2>&1 || kill "$sim_pid" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$session"' EXIT
for _ in $(seq 100); do grep -q listening "$session/hidsim.log" 2>/dev/null && break; sleep 0.1; done
"$bin/hidsim_exchange_benchmark" "$sim_pid" "${COUNT:-20000}"
