#!/usr/bin/env bash
# What the second mouse on a profile costs the window: both simulated mice on one profile (the default
# session), the user on the wired page. Printed as ratios of one run:
#   - STEPS DPI slider steps with both mice on the profile against the same steps with the receiver's
#     mouse unplugged (window-thread CPU and wall time); goal within 1.15;
#   - one DPI step while the receiver's mouse is silent (hidsim fault 2 no-reply) against one with it
#     unplugged (median wall time of ROUNDS steps); goal within 1.15;
#   - the window-thread CPU of a page switch (SWITCHES switches); with BASE_BUILD_DIR set, the same in a
#     session of that build, and the ratio (goal within 1.15).
# Window-thread CPU is read from /proc (the main thread's utime + stime), wall time around each desktopctl
# command, which returns once the window handled it.
set -euo pipefail
cd "$(dirname "$0")/.."
steps=${STEPS:-50}
rounds=${ROUNDS:-9}
switches=${SWITCHES:-40}
tick_ms=$((1000 / $(getconf CLK_TCK)))

run_session() {  # $1: build folder; prints "<name> <value>" lines
  BUILD_DIR=$1 bash -c '
    set -euo pipefail
    source bench/periconf_session.sh
    steps=$0 rounds=$1 switches=$2 tick_ms=$3 part=$4
    ctl() { "$bin/desktopctl" "$@" >/dev/null; }
    cpu_ms() { awk -v t="$tick_ms" "{ print (\$14 + \$15) * t }" "/proc/$app_pid/task/$app_pid/stat"; }
    now_us() { echo $(($(date +%s%N) / 1000)); }
    both_shown() { [ "$(entry_shown 0)" = 1 ] && [ "$(entry_shown 1)" = 1 ]; }
    start_session --plug wired --plug receiver2
    for _ in $(seq 300); do both_shown && break; sleep 0.05; done
    sleep 2  # both connects done
    ctl select class=MainWnd device_function_switch 3
    dpi=400
    drag() {  # prints "<cpu ms> <wall ms>"
      local c0 t0; c0=$(cpu_ms); t0=$(now_us)
      for _ in $(seq "$steps"); do dpi=$(( dpi >= 3000 ? 400 : dpi + 50 )); ctl value class=MainWnd DPI_slider_0 "$dpi"; done
      sleep 1  # what the drag owes the other mouse, written once it rests
      echo "$(( $(cpu_ms) - c0 )) $(( ($(now_us) - t0) / 1000 - 1000 ))"
    }
    step_median() {  # median wall ms of one step
      local times=() t0
      for _ in $(seq "$rounds"); do
        dpi=$(( dpi >= 3000 ? 400 : dpi + 50 )); t0=$(now_us)
        ctl value class=MainWnd DPI_slider_0 "$dpi"
        times+=($(( $(now_us) - t0 ))); sleep 0.4
      done
      printf "%s\n" "${times[@]}" | sort -n | awk -v n="$rounds" "NR == int((n + 1) / 2) { printf \"%.1f\", \$1 / 1000 }"
    }
    if [ "$part" = all ]; then
      drag >/dev/null  # warm
      echo "drag_two $(drag)"
      "$bin/hidsim" fault 2 no-reply count=-1 >/dev/null
      sleep 0.5
      echo "step_silent $(step_median)"
      "$bin/hidsim" fault 2 clear >/dev/null
      "$bin/hidsim" unplug 2 >/dev/null
      for _ in $(seq 200); do [ "$(entry_shown 1)" = 0 ] && break; sleep 0.05; done
      sleep 0.5
      echo "drag_one $(drag)"
      echo "step_unplugged $(step_median)"
      "$bin/hidsim" replug 2 >/dev/null
      for _ in $(seq 300); do both_shown && break; sleep 0.05; done
      sleep 2
    fi
    c0=$(cpu_ms)
    for _ in $(seq "$switches"); do ctl click class=MainWnd device_select_next; done
    echo "switch_cpu $(awk -v c="$(( $(cpu_ms) - c0 ))" -v n="$switches" "BEGIN { printf \"%.2f\", c / n }")"
  ' "$steps" "$rounds" "$switches" "$tick_ms" "$2"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

results=$(run_session "${BUILD_DIR:-build}" all)
get() { echo "$results" | awk -v k="$1" -v f="$2" '$1 == k { print $f }'; }
echo "$steps DPI steps, window-thread CPU: two mice $(get drag_two 2) ms, one mouse $(get drag_one 2) ms," \
  "ratio $(ratio "$(get drag_two 2)" "$(get drag_one 2)") (goal: within 1.15)"
echo "$steps DPI steps, wall time: two mice $(get drag_two 3) ms, one mouse $(get drag_one 3) ms," \
  "ratio $(ratio "$(get drag_two 3)" "$(get drag_one 3)") (goal: within 1.15)"
echo "one DPI step, median wall time: other mouse silent $(get step_silent 2) ms, unplugged $(get step_unplugged 2) ms," \
  "ratio $(ratio "$(get step_silent 2)" "$(get step_unplugged 2)") (goal: within 1.15)"
echo "page switch, window-thread CPU: $(get switch_cpu 2) ms a switch (resolution $tick_ms ms over $switches)"
if [ -n "${BASE_BUILD_DIR:-}" ]; then
  base=$(run_session "$BASE_BUILD_DIR" switch | awk '$1 == "switch_cpu" { print $2 }')
  echo "page switch, window-thread CPU of $BASE_BUILD_DIR: $base ms a switch, ratio $(ratio "$(get switch_cpu 2)" "$base") (goal: within 1.15)"
fi
