#!/usr/bin/env bash
# What changes in a row cost the window while the device answers every exchange DELAY ms late (700 by
# default): MODEL=wired (the default), receiver (the mouse through its receiver), keyboard (on its cable) or
# keyboard-receiver (the keyboard through its receiver, its cable pulled). On the page's settings four
# polling rates are picked one after another through desktopctl, each answer timed; then `desktopctl tree`
# is asked every 0.3 s until the last rate is on the device (2 minutes at most). Printed: the longest and
# the median answer against the goal (every answer of the window within 250 ms), and whether the last rate
# reached the device, with how long after the last pick.
set -euo pipefail
cd "$(dirname "$0")/.."
model=${MODEL:-wired}
delay=${DELAY:-700}
export WIN32_DEBUG_OUTPUT=stderr
source bench/periconf_session.sh
log=$session/periconf.log
count() { grep -c -- "$1" "$log" 2>/dev/null || true; }
unanswered=0
timed() {  # desktopctl ARGS..., its answer's time appended to times; a question it gave up on counts too
  local t0
  t0=$(now_ms)
  "$bin/desktopctl" "$@" >/dev/null 2>&1 || unanswered=$((unanswered + 1))
  times+=($(($(now_ms) - t0)))
}
connected() {  # waits for the connect count to pass $1
  for _ in $(seq 300); do [ "$(count "device connect finished")" -gt "$1" ] && return; sleep 0.1; done
  echo "the $name was not connected within 30 s" >&2
  exit 1
}

# The rate's byte in profile 0's settings block: the cable mouse's, the receiver's, the keyboard's.
case $model in
  wired) id=1 rate_at=11 name="wired mouse" ;;
  receiver) id=1 rate_at=11 name="mouse through its receiver" ;;
  keyboard) id=1 rate_at=22 name="cable keyboard" ;;
  keyboard-receiver) id=2 rate_at=22 name="keyboard through its receiver" ;;
  *) echo "MODEL is wired, receiver, keyboard or keyboard-receiver" >&2; exit 2 ;;
esac
if [ "$model" = keyboard-receiver ]; then
  start_daemon --plug keyboard
  "$bin/hidsim" plug keyboard-receiver --share 1 >/dev/null
  start_periconf
  connected 0
  # The cable pulled: the page goes on through the receiver.
  "$bin/hidsim" unplug 1 >/dev/null
  sleep 2
else
  start_session --plug "$model"
  connected 0
fi
"$bin/desktopctl" select class=MainWnd device_function_switch 4 >/dev/null
"$bin/hidsim" fault "$id" late delay="$delay" count=-1 >/dev/null
sleep 1

picks=(2 1 3 0)  # each unlike the one before it; the last unlike every other
last=${picks[-1]}
times=()
for option in "${picks[@]}"; do timed click class=MainWnd "polling_rate_option_$option"; done
read -r picks_longest picks_median <<<"$(figures)"
shown=$(shown_selected "polling_rate_option_$last")
start=$(now_ms)
reached=no
while [ $(($(now_ms) - start)) -le 120000 ]; do
  if [ "$(config_byte "$id" "$rate_at")" = "$last" ]; then reached=yes; break; fi
  timed tree class=MainWnd
  sleep 0.3
done
took=$(($(now_ms) - start))
read -r longest median <<<"$(figures)"
verdict() { [ "$1" -le 250 ] && echo "met" || echo "missed"; }
echo "four rates picked in a row on the $name answering $delay ms late (goal: every answer of the window" \
  "within 250 ms; the last rate on the device after):"
echo "  the picks: longest $picks_longest ms, median $picks_median ms; the last shown at once: $([ "$shown" = 1 ] && echo yes || echo no)"
echo "  with the tree asked meanwhile: ${#times[@]} answers, longest $longest ms, median $median ms," \
  "$unanswered unanswered ($(verdict "$longest"))"
if [ "$reached" = yes ]; then
  echo "  the last rate reached the device $took ms after the last pick"
else
  echo "  the last rate did not reach the device within $took ms (byte $rate_at is $(config_byte "$id" "$rate_at"), not $last)"
fi
