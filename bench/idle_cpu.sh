#!/usr/bin/env bash
# Periconf's idle CPU: the process's user + system time over SECONDS_IDLE seconds (10) of doing nothing,
# as a share of one core, on the desktop's default clock; then each thread's share and its wake-ups a
# second (the times it slept and was woken; a busy machine adds times it was put aside, shown apart),
# and the daemon's share.
#   bench/idle_cpu.sh [DEVICES [LIGHT]]
#   DEVICES  mouse: the wired mouse (the default); three: the wired mouse, the second model's receiver and
#            the keyboard; none; or hidsim models joined by commas (wired,receiver2,keyboard)
#   LIGHT    default: each device's own light mode; static: a static colour on each; or a light mode's
#            device value for all of them
# Goals: one mouse on its default effect under 1 %, with a static colour under 0.3 %; the three under 2 %;
# no thread that has no work wakes more than 10 times a second; the keyboard streaming its frames
# (bench/idle_cpu.sh keyboard 29, and 30) under 3 %.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/periconf_session.sh
devices=${1:-mouse}
light=${2:-default}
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
threads "$app_pid" >"$session/threads.before"
sleep "$seconds"
threads "$app_pid" >"$session/threads.after"
app_after=$(ticks "$app_pid")
sim_after=$(ticks "$sim_pid")

label="${#models[@]} device(s) (${models[*]:-none}), light $light"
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
