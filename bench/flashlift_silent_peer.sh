#!/usr/bin/env bash
# Flashlift's dialog during an upgrade run while local bus sockets take connections and never answer
# (bus_peers silent SILENT, default 1): every progress message is a posted broadcast, which must cost the
# dialog nothing and reach every watching window. From the press of "start upgrade" until the run's last
# log line, another process (bus_peers ask) asks the dialog for its control tree, as `desktopctl tree`
# does, every INTERVAL ms (default 100). Printed for a session with the silent sockets and one without
# them: the longest answer and how many took over 250 ms (goal with the silent sockets: none), how many
# status broadcasts the tool made (its debugger output says each) and how many of them each of WATCHERS
# watching windows (bus_peers watch, default 1) received (fewest and most; goal: all of them, in both
# sessions), and how long after the run's last log line the last watcher had the "done" broadcast.
# NOFILE (default: as the shell has it) runs the tool with that many file descriptors (`ulimit -n`, what
# it inherits closed first), e.g. NOFILE=11 SILENT=300 WATCHERS=8. The receiver answers each packet
# REPLY_DELAY ms late (default 10: a run of about 15 s). The dialog is asked by its handle: a lookup by
# title waits for every peer, the silent sockets too.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${BUILD_DIR:-build}/bin
interval=${INTERVAL:-100}
reply_delay=${REPLY_DELAY:-10}
silent=${SILENT:-1}
watchers=${WATCHERS:-1}
nofile=${NOFILE:-}
for tool in flashlift hidsim desktopctl bus_peers; do
  [ -x "$bin/$tool" ] || { echo "build first: bash scripts/setup.sh" >&2; exit 1; }
done
now_us() { echo $(($(date +%s%N) / 1000)); }

run_session() {  # $1: silent sockets (0: none)
  local session dialog="" pids=() started run_ms outcome longest over answers told fewest most done_ms i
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
  for i in $(seq "$watchers"); do
    "$bin/bus_peers" watch '{1234567890}' >"$session/watch$i.log" 2>&1 &
    pids+=($!)
  done
  # Only the tool's own descriptors count against NOFILE: what the shell passes on is closed first.
  WIN32_DEBUG_OUTPUT=stderr bash -c 'for fd in /proc/$$/fd/*; do fd=${fd##*/}; [ "$fd" -gt 2 ] && eval "exec $fd>&-"; done
    [ -z "$1" ] || ulimit -n "$1"; exec "$0"' "$bin/flashlift" "$nofile" >"$session/flashlift.log" 2>"$session/flashlift.err" &
  pids+=($!)
  "$bin/desktopctl" wait title=Brelvo 20000 >/dev/null
  dialog=$("$bin/desktopctl" find title=Brelvo)
  "$bin/desktopctl" click "$dialog" 1000 >/dev/null
  started=$(now_us)
  timeout 300 "$bin/bus_peers" ask "$dialog" "$interval" "IAP upgrade " >"$session/ask.log" 2>&1 || true
  run_ms=$(( ($(now_us) - started) / 1000 ))
  outcome=$(grep -o -e 'IAP upgrade Success!' -e 'IAP upgrade fail!\[Err#[0-9]*\]' "$session/flashlift.log" | tail -1 || true)
  # The "done" broadcast reaches each watcher (or 60 s pass).
  started=$(now_us)
  for _ in $(seq 600); do
    local all=1
    for i in $(seq "$watchers"); do grep -q '^1 0$' "$session/watch$i.log" || all=0; done
    [ $all = 1 ] && break
    sleep 0.1
  done
  done_ms=$(( ($(now_us) - started) / 1000 ))
  sleep 1  # the last broadcasts reach the watchers
  "$bin/desktopctl" close "$dialog" >/dev/null 2>&1 || true
  "$bin/hidsim" stop >/dev/null 2>&1 || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  answers=$(awk '$1 == "ms" { n++ } END { print n + 0 }' "$session/ask.log")
  longest=$(awk '$1 == "ms" && $2 > m { m = $2 } END { print m + 0 }' "$session/ask.log")
  over=$(awk '$1 == "ms" && $2 > 250 { n++ } END { print n + 0 }' "$session/ask.log")
  told=$(grep -c '^status broadcast ' "$session/flashlift.err" || true)
  fewest="" most=0
  for i in $(seq "$watchers"); do
    local got
    got=$(awk 'NF == 2 { n++ } END { print n + 0 }' "$session/watch$i.log")
    [ -z "$fewest" ] || [ "$got" -lt "$fewest" ] && fewest=$got
    [ "$got" -gt "$most" ] && most=$got
  done
  rm -rf "$session"
  echo "silent peer sockets $1 (${outcome:-no end in sight}): $answers automation answers, longest $longest ms," \
    "over 250 ms: $over; status broadcasts made: $told in the run's $run_ms ms, received by each of $watchers" \
    "watchers: $fewest to $most; \"done\" at every watcher $done_ms ms after the run's end"
}

echo "descriptors: ${nofile:-as the shell has them}, reply delay $reply_delay ms"
run_session "$silent"
run_session 0
echo "goal: with the silent sockets, no answer over 250 ms; in both sessions every watcher receives every" \
  "broadcast the tool made"
