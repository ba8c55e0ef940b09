#!/usr/bin/env bash
# How soon a DPI stage pressed on the mouse is shown while the mouse answers every exchange DELAY ms late
# (900 by default): MODEL=wired (the default) or receiver (the mouse through its receiver). A stage is
# pressed twice: once alone, once just after a polling rate is picked in the window (its write still out).
# Printed for each: the time from the press to its DPI stage check shown selected (`desktopctl tree` asked
# meanwhile, 30 s at most) against the goal (shown within 250 ms), and the stage the mouse holds after
# (once the picked rate is on it).
set -euo pipefail
cd "$(dirname "$0")/.."
model=${MODEL:-wired}
delay=${DELAY:-900}
case $model in
  wired | receiver) ;;
  *) echo "MODEL is wired or receiver" >&2; exit 2 ;;
esac
# The active stage's and the rate's bytes in profile 0's settings block.
stage_at=12
rate_at=11
export WIN32_DEBUG_OUTPUT=stderr
source bench/periconf_session.sh
log=$session/periconf.log
start_session --plug "$model"
for _ in $(seq 300); do grep -q "device connect finished" "$log" && break; sleep 0.1; done
"$bin/desktopctl" select class=MainWnd device_function_switch 3 >/dev/null  # the DPI stages
"$bin/hidsim" fault 1 late delay="$delay" count=-1 >/dev/null
sleep 1

press() {  # stage [rate option picked just before]; prints "<ms to shown or -1> <stage> <rate>" (the mouse's after)
  local t0 took=-1
  if [ -n "${2:-}" ]; then
    "$bin/desktopctl" select class=MainWnd device_function_switch 4 >/dev/null
    "$bin/desktopctl" click class=MainWnd "polling_rate_option_$2" >/dev/null
    "$bin/desktopctl" select class=MainWnd device_function_switch 3 >/dev/null
  fi
  t0=$(now_ms)
  "$bin/hidsim" event 1 stage "$1" >/dev/null
  while [ $(($(now_ms) - t0)) -le 30000 ]; do
    if [ "$(shown_selected "DPI_select_check_$1")" = 1 ]; then took=$(($(now_ms) - t0)); break; fi
  done
  # What the mouse holds once the picked rate is written.
  if [ -n "${2:-}" ]; then
    for _ in $(seq 300); do [ "$(config_byte 1 "$rate_at")" = "$2" ] && break; sleep 0.1; done
  fi
  echo "$took $(config_byte 1 "$stage_at") $(config_byte 1 "$rate_at")"
}
verdict() { [ "$1" -ge 0 ] && [ "$1" -le 250 ] && echo "met" || echo "missed"; }
report() {  # what stage took held rate
  local took=$2 held=$3 rate=$4
  if [ "$took" -ge 0 ]; then echo -n "  $1: shown after $took ms ($(verdict "$took"))"; else echo -n "  $1: not shown within 30 s (missed)"; fi
  echo "; the mouse holds stage $held, rate option $rate"
}
echo "a DPI stage pressed on the $model mouse answering $delay ms late (goal: shown within 250 ms):"
read -r took held rate <<<"$(press 3)"
report "stage 3 pressed alone" "$took" "$held" "$rate"
read -r took held rate <<<"$(press 1 2)"
report "stage 1 pressed just after, as rate option 2 picked is written" "$took" "$held" "$rate"
