#!/usr/bin/env bash
# What the second mouse on a profile costs the window: both simulated mice on one profile (the default
# session), the user on the wired page. Printed as ratios of one run:
#   - STEPS DPI slider steps with both mice on the profile against the same steps with the receiver's
#     mouse unplugged (window-thread CPU and wall time); goal within 1.15;
#   - one DPI step while the receiver's mouse is silent (hidsim fault 2 no-reply) against one with it
#     unplugged (median wall time of ROUNDS steps); goal within 1.15;
#   - the window-thread CPU of a page switch (SWITCHES switches, the arrows next and back in turn: they do
#     not wrap); with BASE_BUILD_DIR set, the same in
#     PAIRS alternating sessions of that build and this one, and the ratio of the medians (goal within 1.15).
# The "mouse" folder holds PROFILES profiles and MACROS macros of ROWS rows each (as a user's folder may),
# made before Periconf starts. Window-thread CPU is read from /proc (the main thread's schedstat run time),
# wall time around each desktopctl command, which returns once the window handled it.
set -euo pipefail
cd "$(dirname "$0")/.."
steps=${STEPS:-50}
rounds=${ROUNDS:-9}
switches=${SWITCHES:-100}
profiles=${PROFILES:-50}
macros=${MACROS:-50}
rows=${ROWS:-4000}
template=$PWD/DefaultData/mouse.Json

# The user's folder: ProfileList.ini, the profile files (the template under their names), macro.config and
# the ".mac" files.
fill_folder() {  # $1: the device folder
  mkdir -p "$1"
  awk -v n="$profiles" 'BEGIN {
    printf "{\"profilelist\":["
    for (i = 1; i <= n; i++) printf "%s{\"profilename\":\"Profile%d\",\"profileUUID\":\"bench_%d\",\"profileislink\":0,\"profilelinkmame\":\"\"}", (i > 1 ? "," : ""), i, i
    printf "],\"profileselect\":0}\n" }' >"$1/ProfileList.ini"
  for i in $(seq "$profiles"); do
    sed -e "s/\"profileUUID\": \"default\"/\"profileUUID\": \"bench_$i\"/" \
        -e "s/\"profilename\": \"Default\"/\"profilename\": \"Profile$i\"/" "$template" >"$1/bench_$i.Json"
  done
  awk -v n="$macros" 'BEGIN {
    printf "{\"MacroInfo\":["
    for (i = 1; i <= n; i++) printf "%s{\"MacroName\":\"macro_%d\",\"Guid\":\"bench_macro_%d\"}", (i > 1 ? "," : ""), i, i
    printf "]}\n" }' >"$1/macro.config"
  for i in $(seq "$macros"); do
    awk -v i="$i" -v rows="$rows" 'BEGIN {
      printf "{\"MacroName\":\"macro_%d\",\"Guid\":\"bench_macro_%d\",\"Version\":64,\"Events\":[", i, i
      for (r = 0; r < rows; r++) printf "%s{\"Type\":1,\"Action\":\"%s\",\"Button\":4,\"Delay\":\"10\"}", (r > 0 ? "," : ""), (r % 2 ? "up" : "down")
      printf "]}\n" }' >"$1/bench_macro_$i.mac"
  done
}
export -f fill_folder
export profiles macros rows template

run_session() {  # $1: build folder; prints "<name> <value>" lines
  BUILD_DIR=$1 bash -c '
    set -euo pipefail
    source bench/periconf_session.sh
    steps=$0 rounds=$1 switches=$2 part=$3
    fill_folder "$XDG_DATA_HOME/KORVA-R512Zedar/mouse"
    ctl() { "$bin/desktopctl" "$@" >/dev/null; }
    cpu_ms() { awk "{ printf \"%.2f\", \$1 / 1000000 }" "/proc/$app_pid/task/$app_pid/schedstat"; }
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
      echo "$(awk -v a="$(cpu_ms)" -v b="$c0" "BEGIN { printf \"%.1f\", a - b }") $(( ($(now_us) - t0) / 1000 - 1000 ))"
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
    # The arrows do not wrap: with two mice only next then prev, in turn, switches at every click. One
    # click that changes nothing on screen would measure no switch: the bench stops instead.
    before=$("$bin/desktopctl" tree class=MainWnd)
    ctl click class=MainWnd device_select_next
    [ "$("$bin/desktopctl" tree class=MainWnd)" != "$before" ] || { echo "device_select_next switched no page" >&2; exit 1; }
    ctl click class=MainWnd device_select_prev
    c0=$(cpu_ms)
    for i in $(seq "$switches"); do
      if [ $((i % 2)) = 1 ]; then ctl click class=MainWnd device_select_next; else ctl click class=MainWnd device_select_prev; fi
    done
    echo "switch_cpu $(awk -v a="$(cpu_ms)" -v b="$c0" -v n="$switches" "BEGIN { printf \"%.3f\", (a - b) / n }")"
  ' "$steps" "$rounds" "$switches" "$2"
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
echo "page switch, window-thread CPU: $(get switch_cpu 2) ms a switch over $switches switches"
if [ -n "${BASE_BUILD_DIR:-}" ]; then
  # Alternating sessions of both builds (PAIRS of them), the median of each: the machine's load varies.
  pairs=${PAIRS:-3}
  mine=() base=()
  for _ in $(seq "$pairs"); do
    base+=($(run_session "$BASE_BUILD_DIR" switch | awk '$1 == "switch_cpu" { print $2 }'))
    mine+=($(run_session "${BUILD_DIR:-build}" switch | awk '$1 == "switch_cpu" { print $2 }'))
  done
  median() { printf "%s\n" "$@" | sort -n | awk -v n="$#" 'NR == int((n + 1) / 2)'; }
  m=$(median "${mine[@]}") b=$(median "${base[@]}")
  echo "page switch, window-thread CPU, median of $pairs sessions each: $m ms, $BASE_BUILD_DIR $b ms," \
    "ratio $(ratio "$m" "$b") (goal: within 1.15)"
fi
