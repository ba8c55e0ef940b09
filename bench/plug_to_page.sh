#!/usr/bin/env bash
# Plug to page shown: the time from a mouse appearing on the bus (hidsim replug) until Periconf shows its
# entry and page, over ROUNDS plugs of the wired mouse, with the 100 ms discovery period. Goal: under
# 300 ms. The moment is read from the program's own debug line of the attach (the entry is shown in the
# same handler), so the reading costs the program nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/periconf_session.sh
rounds=${ROUNDS:-10}
export WIN32_DEBUG_OUTPUT=stderr
attaches() { grep -ac '添加一个鼠标设备' "$session/periconf.log" || true; }
start_session --plug wired
for _ in $(seq 200); do [ "$(entry_shown 0)" = 1 ] && break; sleep 0.05; done
times=()
for _ in $(seq "$rounds"); do
  "$bin/hidsim" unplug 1 >/dev/null
  for _ in $(seq 400); do [ "$(entry_shown 0)" = 0 ] && break; sleep 0.01; done
  sleep 0.3  # a quiet bus between rounds
  seen=$(attaches)
  start=$(date +%s%N)
  "$bin/hidsim" replug 1 >/dev/null
  until [ "$(attaches)" -gt "$seen" ]; do :; done
  times+=($((($(date +%s%N) - start) / 1000000)))
  for _ in $(seq 400); do [ "$(entry_shown 0)" = 1 ] && break; sleep 0.01; done
done
sorted=$(printf '%s\n' "${times[@]}" | sort -n)
median=$(echo "$sorted" | awk -v n="$rounds" 'NR == int((n + 1) / 2)')
max=$(echo "$sorted" | tail -1)
echo "plug to page shown: median ${median} ms, max ${max} ms over ${rounds} plugs (goal: under 300 ms)"
