#!/usr/bin/env bash
# Periconf's idle CPU: the process's user + system time over SECONDS_IDLE seconds (10) of doing nothing,
# as a share of one core, on the desktop's default clock; then each thread's share and its wake-ups a
# second (the times it slept and was woken; a busy machine adds times it was put aside, shown apart),
# and the daemon's share.
#   bench/idle_cpu.sh [DEVICES [LIGHT [helper]]]
#   DEVICES  mouse: the wired mouse (the default); three: the wired mouse, the second model's receiver and
#            the keyboard; none; or hidsim models joined by commas (wired,receiver2,keyboard)
#   LIGHT    default: each device's own light mode; static: a static colour on each; or a light mode's
#            device value for all of them
#   helper   the audio-capture helper of the simulator runs beside Periconf, sending its spectrum every 30 ms
#            (and a keyboard block after every third), as the music lighting has it
# Goals: one mouse on its default effect under 1 %, with a static colour under 0.3 %; the three under 2 %;
# no thread that has no work wakes more than 10 times a second; the keyboard streaming its frames
# (bench/idle_cpu.sh keyboard 29, and 30) under 3 %, with the helper too (keyboard 29 helper); the helper's
# blocks cost the window nothing while no page is in a music mode (keyboard static helper: the keyboard's
# static goal, no window wake-up per block).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/periconf_session.sh
devices=${1:-mouse}
light=${2:-default}
helper=${3:-}
seconds=${SECONDS_IDLE:-10}
case "$devices" in
  mouse) models=(wired) ;;
  three) models=(wired receiver2 keyboard) ;;
  none) models=() ;;
  *) IFS=, read -r -a models <<<"$devices" ;;
esac
unset WIN32_TIMER_RESOLUTION_MS WIN32_DEBUG_OUTPUT
plugs=()
for m in "${models[@]}"; do plugs+=(--plug "$m"); done
start_daemon "${plugs[@]}"
# The light mode is the device's: it is set in each device's settings block before Periconf reads it.
id=0
for m in "${models[@]}"; do
  id=$((id + 1))
  value=$light
  if [ "$light" = static ]; then
    case "$m" in keyboard*) value=6 ;; mousepad) value=4 ;; *) value=3 ;; esac
  fi
  [ "$light" = default ] || "$bin/hidsim" set "$id" config 1 "$value" >/dev/null
done
helper_pid=
if [ "$helper" = helper ]; then
  # Started first, as it runs on the user's machine: the style block of Periconf's start-up names its window.
  "$bin/audiohelper" --interval 30 >"$session/audiohelper.log" 2>&1 &
  helper_pid=$!
  for _ in $(seq 100); do grep -q ready "$session/audiohelper.log" 2>/dev/null && break; sleep 0.05; done
fi
start_periconf
for n in $(seq 0 $((${#models[@]} - 1))); do
  for _ in $(seq 200); do [ "$(entry_shown "$n")" = 1 ] && break; sleep 0.05; done
done
sleep 3  # the connect and the first polls are done

# One line per thread: tid name ticks wake-ups preemptions.
threads() {
  for t in /proc/"$1"/task/*; do
    local tid=${t##*/} name ticks switches
    name=$(tr ' ' '_' <"$t/comm" 2>/dev/null) || continue
    # The fields after the name's closing parenthesis: a name may hold spaces ("hidsim reader").
    ticks=$(sed 's/.*) //' "$t/stat" 2>/dev/null | awk '{ print $12 + $13 }') || continue
    switches=$(awk '/^voluntary_ctxt_switches/ { v = $2 } /^nonvoluntary_ctxt_switches/ { n = $2 } END { print v, n }' \
      "$t/status" 2>/dev/null) || continue
    echo "$tid $name $ticks $switches"
  done
}
ticks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
hz=$(getconf CLK_TCK)
app_before=$(ticks "$app_pid")
sim_before=$(ticks "$sim_pid")
[ -z "$helper_pid" ] || helper_before=$(ticks "$helper_pid")
threads "$app_pid" >"$session/threads.before"
sleep "$seconds"
threads "$app_pid" >"$session/threads.after"
app_after=$(ticks "$app_pid")
sim_after=$(ticks "$sim_pid")
[ -z "$helper_pid" ] || helper_after=$(ticks "$helper_pid")

label="${#models[@]} device(s) (${models[*]:-none}), light $light${helper:+, the audio helper sending}"
case "$devices/$light" in
  mouse/default) goal=" (goal: under 1 %)" ;;
  mouse/static) goal=" (goal: under 0.3 %)" ;;
  three/default) goal=" (goal: under 2 %)" ;;
  keyboard/29 | keyboard/30) goal=" (goal: under 3 %)" ;;
  *) goal= ;;
esac
awk -v t=$((app_after - app_before)) -v hz="$hz" -v s="$seconds" -v what="$label" -v goal="$goal" \
  'BEGIN { printf "idle CPU with %s: %.2f %% of a core over %d s%s\n", what, 100 * t / hz / s, s, goal }'
awk -v hz="$hz" -v s="$seconds" '
  NR == FNR { ticks[$1] = $3; woke[$1] = $4; put[$1] = $5; next }
  ($1 in ticks) {
    printf "  thread %-7s %-15s %6.2f %% of a core %8.1f wake-ups/s (%.1f/s preempted)\n", $1, $2,
           100 * ($3 - ticks[$1]) / hz / s, ($4 - woke[$1]) / s, ($5 - put[$1]) / s
  }
' "$session/threads.before" "$session/threads.after" | sort -k9 -n -r
awk -v t=$((sim_after - sim_before)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "  hidsim daemon: %.2f %% of a core\n", 100 * t / hz / s }'
if [ -n "$helper_pid" ]; then
  awk -v t=$((helper_after - helper_before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "  audio helper: %.2f %% of a core\n", 100 * t / hz / s }'
  kill "$helper_pid" 2>/dev/null || true
fi
