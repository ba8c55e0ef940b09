#!/usr/bin/env bash
# Flashlift's dialog during an upgrade run while one local bus socket takes connections and never
# answers (bus_peers silent 1): every progress message is a posted broadcast, which must cost the dialog
# nothing. From the press of "start upgrade" until the run's last log line, another process (bus_peers
# ask) asks the dialog for its control tree, as `desktopctl tree` does, every INTERVAL ms (default 100).
# Printed for a session with the silent socket and one without it: the longest answer and how many took
# over 250 ms (goal with the silent socket: none), and how many progress broadcasts a watching window
# (bus_peers watch) received against the run's length (the dialog makes one every 200 ms while its
# timer runs; goal: as many with the silent socket as without). The receiver answers each packet
# REPLY_DELAY ms late (default 10: a run of about 15 s). The dialog is asked by its handle: a lookup by
# title waits for every peer, the silent socket too.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}/bin
interval=${INTERVAL:-100}
reply_delay=${REPLY_DELAY:-10}
for tool in flashlift hidsim desktopctl bus_peers; do
  [ -x "$bin/$tool" ] || { echo "build first: bash scripts/setup.sh" >&2; exit 1; }
done
now_us() { echo $(($(date +%s%N) / 1000)); }

run_session() {  # $1: silent sockets (0 or 1)
  local session dialog="" pids=() started run_ms outcome longest over answers progress
  session=$(mktemp -d "${TMPDIR:-/tmp}/flashlift-bench-XXXXXX")
  export WIN32_DESKTOP_DIR=$session/desktop HIDSIM_SOCKET=$session/desktop/hidsim.sock
  mkdir -p "$WIN32_DESKTOP_DIR"
  "$bin/hidsim" serve --plug receiver2-upgradable --reply-delay "$reply_delay" >"$session/hidsim.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q listening "$session/hidsim.log" 2>/dev/null && break; sleep 0.1; done
  if [ "$1" != 0 ]; then
    "$bin/bus_peers" silent "$1" >"$session/silent.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do grep -q listening "$session/silent.log" 2>/dev/null && break; sleep 0.1; done
  fi
  "$bin/bus_peers" watch '{1234567890}' >"$session/watch.log" 2>&1 &
  pids+=($!)
  "$bin/flashlift" >"$session/flashlift.log" 2>&1 &
  pids+=($!)
  "$bin/desktopctl" wait title=Brelvo 20000 >/dev/null
  dialog=$("$bin/desktopctl" find title=Brelvo)
  "$bin/desktopctl" click "$dialog" 1000 >/dev/null
  started=$(now_us)
  timeout 300 "$bin/bus_peers" ask "$dialog" "$interval" "IAP upgrade " >"$session/ask.log" 2>&1 || true
  run_ms=$(( ($(now_us) - started) / 1000 ))
  outcome=$("$bin/desktopctl" tree "$dialog" | grep -o -e 'IAP upgrade Success!' -e 'IAP upgrade fail!\[Err#[0-9]*\]' | tail -1 || true)
  sleep 1  # the last broadcasts reach the watcher
  "$bin/desktopctl" close "$dialog" >/dev/null 2>&1 || true
  "$bin/hidsim" stop >/dev/null 2>&1 || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  answers=$(awk '$1 == "ms" { n++ } END { print n + 0 }' "$session/ask.log")
  longest=$(awk '$1 == "ms" && $2 > m { m = $2 } END { print m + 0 }' "$session/ask.log")
  over=$(awk '$1 == "ms" && $2 > 250 { n++ } END { print n + 0 }' "$session/ask.log")
  progress=$(awk '$1 == 4 { n++ } END { print n + 0 }' "$session/watch.log")
  rm -rf "$session"
  echo "silent peer sockets $1 (${outcome:-no end in sight}): $answers automation answers, longest $longest ms," \
    "over 250 ms: $over; progress broadcasts received: $progress in the run's $run_ms ms (one a 200 ms: $((run_ms / 200)))"
}

run_session 1
run_session 0
echo "goal: with the silent socket, no answer over 250 ms, and as many progress broadcasts received as without it"
