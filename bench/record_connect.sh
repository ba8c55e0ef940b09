#!/usr/bin/env bash
# What a large device record costs the window at a connect: the wired mouse replugged ROUNDS times, the
# window-thread CPU of each connect (replug until "device connect finished: ") with a record of 15 other
# devices of about 190 KB in the "mouse" folder (the most the record takes beside the mouse's own entry),
# against the same without it. Every question a connect asks of the record (what it is behind, what it
# held, the recoil data, the colours) is answered from one read of the file until it changes, and a change
# that changes nothing writes nothing. Goal: within 1.15.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${ROUNDS:-10}

# 15 devices, each with what it held and 64 profiles of long names with colour marks.
fill_record() {  # $1: the device folder
  mkdir -p "$1"
  awk 'BEGIN {
    block = ""; for (i = 0; i < 96; i++) block = block "01"
    keys = ""; for (i = 0; i < 510; i++) keys = keys "0a"
    colors = ""; for (i = 0; i < 16; i++) colors = colors "ff"
    pad = ""; for (i = 0; i < 120; i++) pad = pad "p"
    printf "{\"form\": 2, \"devices\": {"
    for (d = 0; d < 15; d++) {
      printf "%s\"benchdevice%d\": {\"used\": %d, \"held\": {\"profile\": \"bench_1\", \"block\": \"%s\", \"keys\": \"%s\"}, \"profiles\": {", (d > 0 ? ", " : ""), d, d, block, keys
      for (p = 0; p < 64; p++) printf "%s\"%s_%d\": {\"colors\": \"%s\"}", (p > 0 ? ", " : ""), pad, p, colors
      printf "}}"
    }
    printf "}}\n" }' >"$1/device_record.json"
}
export -f fill_record

run_session() {  # $1: "record" or "none"; prints the mean window-thread CPU ms of a connect
  bash -c '
    set -euo pipefail
    source bench/periconf_session.sh
    export WIN32_DEBUG_OUTPUT=stderr
    rounds=$0
    [ "$1" = record ] && fill_record "$XDG_DATA_HOME/KORVA-R512Zedar/mouse"
    cpu_ms() { awk "{ printf \"%.3f\", \$1 / 1000000 }" "/proc/$app_pid/task/$app_pid/schedstat"; }
    connects() { grep -ac "device connect finished: " "$session/periconf.log" || true; }
    start_session --plug wired
    for _ in $(seq 300); do [ "$(connects)" -ge 1 ] && break; sleep 0.05; done
    sleep 1
    total=0
    for _ in $(seq "$rounds"); do
      "$bin/hidsim" unplug 1 >/dev/null
      for _ in $(seq 400); do [ "$(entry_shown 0)" = 0 ] && break; sleep 0.01; done
      sleep 0.5
      seen=$(connects) c0=$(cpu_ms)
      "$bin/hidsim" replug 1 >/dev/null
      for _ in $(seq 1000); do [ "$(connects)" -gt "$seen" ] && break; sleep 0.01; done
      sleep 0.3  # what the connect hands on afterwards
      total=$(awk -v t="$total" -v a="$(cpu_ms)" -v b="$c0" "BEGIN { printf \"%.3f\", t + a - b }")
    done
    awk -v t="$total" -v n="$rounds" "BEGIN { printf \"%.2f\n\", t / n }"
  ' "$rounds" "$1"
}

with=$(run_session record)
without=$(run_session none)
echo "a connect, window-thread CPU: with a 190 KB record $with ms, without $without ms," \
  "ratio $(awk -v a="$with" -v b="$without" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }') (goal: within 1.15)"
