#!/usr/bin/env bash
# What a catch-up costs the window: the wired mouse silenced while the user picks a polling rate, then
# answering again with every reply DELAY ms late (900 by default; with RECEIVER=1 the mouse through its
# receiver, 4000 by default). While the page brings the mouse to the profile on screen, `desktopctl tree`
# is asked every 0.3 s; printed: the longest of its answers against the goal (every one within 250 ms), the
# median, and how long the catch-up took (from the late replies' start to "brought to the profile on
# screen" in the log); and, for the machine's load, the same figures of ten answers before the fault.
set -euo pipefail
cd "$(dirname "$0")/.."
receiver=${RECEIVER:-0}
if [ "$receiver" = 1 ]; then model=receiver delay=${DELAY:-4000}; else model=wired delay=${DELAY:-900}; fi
export WIN32_DEBUG_OUTPUT=stderr
source bench/periconf_session.sh
start_session --plug "$model"
log=$session/periconf.log
ctl() { "$bin/desktopctl" "$@" >/dev/null; }
timed_tree() {  # appends the answer's time to times
  local t0
  t0=$(now_ms)
  ctl tree class=MainWnd
  times+=($(($(now_ms) - t0)))
}
for _ in $(seq 300); do grep -q "device connect finished" "$log" && break; sleep 0.1; done
ctl select class=MainWnd device_function_switch 4
times=()
for _ in $(seq 10); do timed_tree; sleep 0.3; done
read -r idle_longest idle_median <<<"$(figures)"
"$bin/hidsim" fault 1 no-reply count=-1 >/dev/null
ctl select class=MainWnd polling_rate_option_2 1
# The user is told once that the mouse does not answer, and closes the notice.
for _ in $(seq 300); do "$bin/desktopctl" click class=MsgWnd confirm_btn >/dev/null 2>&1 && break; sleep 0.1; done
"$bin/hidsim" fault 1 clear >/dev/null
"$bin/hidsim" fault 1 late delay="$delay" count=-1 >/dev/null
start=$(now_ms)
times=()
while ! grep -q "brought to the profile on screen" "$log"; do
  if [ $(($(now_ms) - start)) -gt 300000 ]; then
    echo "the mouse was not brought to the profile on screen within 5 minutes" >&2
    exit 1
  fi
  timed_tree
  sleep 0.3
done
took=$(($(now_ms) - start))
read -r longest median <<<"$(figures)"
echo "catch-up of the $model mouse answering $delay ms late: brought after $took ms;" \
  "desktopctl tree answered ${#times[@]} times meanwhile, longest $longest ms, median $median ms" \
  "(goal: every answer within 250 ms); before the fault: longest $idle_longest ms, median $idle_median ms"
