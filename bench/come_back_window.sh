#!/usr/bin/env bash
# What a slow device costs the window while it comes back: the mouse through its receiver (MODEL=mouse, the
# default) or the keyboard through its receiver (MODEL=keyboard) answering every exchange DELAY ms late
# (3000 by default), first during its connect, then during a catch-up after a silence. In the middle of
# each a polling rate is picked in the window; meanwhile `desktopctl tree` is asked every 0.3 s. Printed,
# for each: how long it took, the longest and the median answer of the window against the goal (every
# answer within 250 ms), and whether the rate picked in the middle reached the device after it.
set -euo pipefail
cd "$(dirname "$0")/.."
model=${MODEL:-mouse}
delay=${DELAY:-3000}
export WIN32_DEBUG_OUTPUT=stderr
source bench/periconf_session.sh
log=$session/periconf.log
ctl() { "$bin/desktopctl" "$@" >/dev/null; }
count() { grep -c -- "$1" "$log" 2>/dev/null || true; }
unanswered=0
timed_tree() {  # appends the answer's time to times; a question desktopctl gave up on counts too
  local t0
  t0=$(now_ms)
  "$bin/desktopctl" tree class=MainWnd >/dev/null 2>&1 || unanswered=$((unanswered + 1))
  times+=($(($(now_ms) - t0)))
}
# Asks the window every 0.3 s until `done` holds, picking rate option `pick` after the third answer.
watch_window() {  # done pick
  local start pick_done=0
  picked_after=none
  unanswered=0
  start=$(now_ms)
  times=()
  while ! eval "$1"; do
    if [ $(($(now_ms) - start)) -gt 600000 ]; then
      echo "not done within 10 minutes: $1" >&2
      exit 1
    fi
    timed_tree
    # The pick once the page's settings can be reached (its entry shown), timed as an answer too.
    if [ "$pick_done" = 0 ] && [ ${#times[@]} -ge 3 ]; then
      local t0
      t0=$(now_ms)
      if "$bin/desktopctl" select class=MainWnd device_function_switch 4 >/dev/null 2>&1 &&
        "$bin/desktopctl" click class=MainWnd "polling_rate_option_$2" >/dev/null 2>&1; then
        pick_done=1
        picked_after=$(($(now_ms) - start))
      fi
      times+=($(($(now_ms) - t0)))
    fi
    sleep 0.3
  done
  took=$(($(now_ms) - start))
}

if [ "$model" = keyboard ]; then
  id=2 rate_at=22
  start_daemon
  "$bin/hidsim" plug keyboard >/dev/null
  "$bin/hidsim" plug keyboard-receiver --share 1 >/dev/null
  start_periconf
  for _ in $(seq 300); do [ "$(count "device connect finished")" -ge 1 ] && break; sleep 0.1; done
  ctl select class=MainWnd device_function_switch 4
  # The cable pulled: the page connects again through the receiver, which answers late.
  "$bin/hidsim" fault 2 late delay="$delay" count=-1 >/dev/null
  connects=$(count "device connect finished")
  "$bin/hidsim" unplug 1 >/dev/null
else
  id=1 rate_at=94
  start_daemon --plug receiver2
  # Late from the start: Periconf's connect meets it so.
  "$bin/hidsim" fault 1 late delay="$delay" count=-1 >/dev/null
  connects=0
  start_periconf
fi
if [ "$model" = keyboard ]; then
  # The move to the receiver logs no connect of its own: it is through once the rate picked meanwhile is
  # on the keyboard.
  watch_window '[ "$(config_byte "$id" "$rate_at")" = 1 ]' 1
else
  watch_window '[ "$(count "device connect finished")" -gt "$connects" ]' 1
fi
connect_took=$took
read -r connect_longest connect_median <<<"$(figures)"
connect_answers=${#times[@]}
connect_picked=$picked_after
connect_unanswered=$unanswered
for _ in $(seq 600); do [ "$(config_byte "$id" "$rate_at")" = 1 ] && break; sleep 0.5; done
connect_rate=$(config_byte "$id" "$rate_at")

# The catch-up: silent while a rate is picked (the user closes the notice), then answering late again.
ctl select class=MainWnd device_function_switch 4 || true
"$bin/hidsim" fault "$id" clear >/dev/null
"$bin/hidsim" fault "$id" no-reply count=-1 >/dev/null
ctl click class=MainWnd polling_rate_option_0 || true
for _ in $(seq 300); do "$bin/desktopctl" click class=MsgWnd confirm_btn >/dev/null 2>&1 && break; sleep 0.1; done
"$bin/hidsim" fault "$id" clear >/dev/null
"$bin/hidsim" fault "$id" late delay="$delay" count=-1 >/dev/null
brought=$(count "brought to the profile on screen")
watch_window '[ "$(count "brought to the profile on screen")" -gt "$brought" ] && [ "$(config_byte "$id" "$rate_at")" = 2 ]' 2
catchup_took=$took
read -r catchup_longest catchup_median <<<"$(figures)"
catchup_rate=$(config_byte "$id" "$rate_at")
catchup_picked=$picked_after

verdict() { [ "$1" -le 250 ] && echo "met" || echo "missed"; }
echo "$model through its receiver answering $delay ms late (goal: every answer of the window within 250 ms," \
  "the rate picked meanwhile on the device after):"
echo "  connect: finished after $connect_took ms; desktopctl tree answered $connect_answers times," \
  "longest $connect_longest ms, median $connect_median ms, $connect_unanswered unanswered ($(verdict "$connect_longest"));" \
  "rate picked at +$connect_picked ms;" \
  "rate picked meanwhile on the device: $([ "$connect_rate" = 1 ] && echo yes || echo "no ($connect_rate)")"
echo "  catch-up: brought after $catchup_took ms; desktopctl tree answered ${#times[@]} times," \
  "longest $catchup_longest ms, median $catchup_median ms, $unanswered unanswered ($(verdict "$catchup_longest"));" \
  "rate picked at +$catchup_picked ms;" \
  "rate picked meanwhile on the device: $([ "$catchup_rate" = 2 ] && echo yes || echo "no ($catchup_rate)")"
