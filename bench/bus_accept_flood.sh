#!/usr/bin/env bash
# A send's time-out under a flood of connections: six processes (bus_peers flood) connect to a process's
# bus and close again as fast as they can, while another one (bus_peers late) sends a message to that
# process's window, which holds it, with a time-out of TIMEOUT ms (default 300), TIMES times (default
# 20), and after each one a message the window answers at once. Printed for a session with the flood
# and one without it: how long after its time-out each held send returned, counted from its call (the
# connect into the flooded backlog included): the median and the longest; and of the sends answered at
# once, how many failed and the longest. Goals with the flood: every held send back within 50 ms of its
# time-out, every quick send answered.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}/bin
timeout_ms=${TIMEOUT:-300}
times=${TIMES:-20}
[ -x "$bin/bus_peers" ] || { echo "build first: bash scripts/setup.sh" >&2; exit 1; }

run_session() {  # $1: flooding processes (0 for none)
  local session holder flooder="" window late connections=""
  session=$(mktemp -d "${TMPDIR:-/tmp}/bus-flood-bench-XXXXXX")
  export WIN32_DESKTOP_DIR=$session/desktop
  mkdir -p "$WIN32_DESKTOP_DIR"
  chmod 700 "$WIN32_DESKTOP_DIR"
  "$bin/bus_peers" hold >"$session/hold.log" 2>&1 &
  holder=$!
  for _ in $(seq 100); do grep -q '^window' "$session/hold.log" 2>/dev/null && break; sleep 0.1; done
  window=$(awk '$1 == "window" { print $2 }' "$session/hold.log")
  if [ "$1" != 0 ]; then
    "$bin/bus_peers" flood "$holder" "$1" >"$session/flood.log" 2>&1 &
    flooder=$!
    sleep 1  # the flood is on
  fi
  "$bin/bus_peers" late "$window" "$timeout_ms" "$times" >"$session/late.log" 2>&1 || cat "$session/late.log" >&2
  if [ -n "$flooder" ]; then
    kill "$flooder"
    wait "$flooder" || true
    connections=$(awk '$1 == "connections" { print $2 }' "$session/flood.log")
  fi
  kill "$holder"
  wait "$holder" || true
  late=$(awk '$1 == "late" { print $2 }' "$session/late.log" | sort -n)
  quick=$(awk '$1 == "quick" { print $3 }' "$session/late.log" | sort -n)
  failed=$(awk '$1 == "quick" && $2 == "failed"' "$session/late.log" | grep -c . || true)
  rm -rf "$session"
  echo "flooding processes $1${connections:+ ($connections connections)}: $(echo "$late" | grep -c .) held sends," \
    "back after the time-out: median $(echo "$late" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] + 0 }') ms," \
    "longest $(echo "$late" | tail -1) ms; quick sends: $failed of $(echo "$quick" | grep -c .) failed," \
    "longest $(echo "$quick" | tail -1) ms"
}

run_session 6
run_session 0
echo "goals: with the flood, every held send back within 50 ms of its time-out, every quick send answered"
