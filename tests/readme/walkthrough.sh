#!/usr/bin/env bash
# The README's walk-through, as a newcomer runs it: scripts/run-periconf.sh starts the session, then the
# commands of the README's language switch (section "What this build does not do") and of "Running
# Periconf" run one after the other, read from README.md itself, and each is checked for what it prints
# and what it does. A command without a check here, or a check whose command the README no longer has,
# fails the test: the two cannot drift apart.
#   walkthrough.sh README BUILD_DIR
# Waits for the other processes allow seconds: CI may run on two busy cores.
set -uo pipefail
readme=$1
build_dir=$(cd "$2" && pwd)
bin=$build_dir/bin
repo=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/walkthrough-XXXXXX")
run_pid=
cleanup() {
  if [ -n "$run_pid" ] && kill -0 "$run_pid" 2>/dev/null; then
    kill -TERM "$run_pid" 2>/dev/null
    for _ in $(seq 300); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Polls a check (a command) for up to 20 s.
eventually() {
  for _ in $(seq 200); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}

# ---- The session, started as the README starts it ----------------------------------------------------
# The binaries as they are: other tests run beside this one and use them. The program's own debug lines
# go to its log, which a failure prints.
export WIN32_DEBUG_OUTPUT=stderr
TMPDIR=$work BUILD_DIR=$build_dir PERICONF_SKIP_BUILD=1 bash "$repo/scripts/run-periconf.sh" >"$work/run.out" 2>"$work/run.err" &
run_pid=$!
if ! eventually grep -q "^  export WIN32_DESKTOP_DIR=" "$work/run.out"; then
  cat "$work/run.out" "$work/run.err" >&2
  echo "FAIL: run-periconf.sh did not come up" >&2
  exit 1
fi
eval "$(sed -n 's/^  export /export /p' "$work/run.out")"
session=$(dirname "$WIN32_DESKTOP_DIR")

# What it printed: the device list with the first device selected, the DPI stages and the polling rate.
shows=$(sed -n '/^Periconf shows:/,/^$/p' "$work/run.out")
[ "$(grep -c '^  device ' <<<"$shows")" = 2 ] || fail "run-periconf.sh does not show two devices: $shows"
grep -q '^  device 0: .* (selected)$' <<<"$shows" || fail "the first device is not shown selected: $shows"
grep -q '^  DPI stages: [0-9]' <<<"$shows" || fail "no DPI stages shown: $shows"
grep -q '^  polling rate: 1000Hz$' <<<"$shows" || fail "no polling rate shown: $shows"

# ---- What the window and the simulator show ------------------------------------------------------------
tree() { "$bin/desktopctl" tree class=MainWnd; }
# "shown selected" per device entry, e.g. "10 11 00".
list_state() {
  tree | awk -F'\t' '
    $3 == "DeviceOption" { if (n++) printf " "; printf "%s", $6 }
    $2 == "device_select" && n { printf "%s", $8 }
    END { print "" }'
}
list_is() { [ "$(list_state)" = "$1" ]; }
# Field f (5 value, 8 selected) of the first control of that name: the wired mouse's page comes first.
# (The readers take their whole input: a reader that stops early would fail the pipeline.)
first_field() { tree | awk -F'\t' -v name="$1" -v f="$2" '$2 == name && !done { print $f; done = 1 }'; }
field_is() { [ "$(first_field "$1" "$2")" = "$3" ]; }
# The command bytes of a model's captured output reports that belong to a settings upload, in order.
upload_commands() {
  "$bin/hidsim" capture "$1" | awk '$2 == "out" && ($6 == "01" || $6 == "06" || $6 == "02") { printf "%s ", $6 }'
}
upload_is() { [ "$(upload_commands "$1")" = "$2" ]; }
# Byte `offset` of a model's settings area, from its dump (rows of 32, all-zero rows left out).
config_byte() {
  "$bin/hidsim" dump "$1" | awk -v at="$2" '
    $1 == "area" { inconfig = $2 == "config"; next }
    inconfig && !found && $1 == sprintf("%04x:", int(at / 32) * 32) { print $(2 + at % 32); found = 1 }
    END { if (!found) print "00" }'
}
config_byte_is() { [ "$(config_byte "$1" "$2")" = "$3" ]; }
has_out_reports() { "$bin/hidsim" capture "$1" | grep -c "^col04 out" >/dev/null; }
menu_shown() { "$bin/desktopctl" list | awk -F'\t' '$3 == "DuiMenuWnd" && $5 == 1 { found = 1 } END { exit !found }'; }

# ---- The checks, by command and its occurrence in the README --------------------------------------------
# Each gets what the command printed in $out; a command that should print nothing is checked for that.
declare -A checks
checks["desktopctl click class=MainWnd setbtn#1"]=check_settings_open
checks["desktopctl select class=SetWnd Language_combox_info 1#1"]=check_english
checks["desktopctl syscommand class=SetWnd close#1"]=check_settings_closed
checks["desktopctl click class=MainWnd device_select_next#1"]=check_next
checks["desktopctl click class=MainWnd device_select_prev#1"]=check_prev
checks["desktopctl select class=MainWnd device_function_switch 4#1"]=check_settings_page
checks["hidsim capture 1 clear#1"]=check_cleared
checks["desktopctl select class=MainWnd polling_rate_option_2 1#1"]=check_rate_selected
checks["hidsim capture 1#1"]=check_upload_captured
checks["hidsim dump 1#1"]=check_dump
checks["desktopctl tree class=MainWnd#1"]=check_tree
checks["hidsim unplug 1#1"]=check_unplugged
checks["hidsim replug 1#1"]=check_replugged
checks["hidsim plug receiver --share 1#1"]=check_receiver_plugged
checks["hidsim unplug 1#2"]=check_through_receiver
checks["desktopctl tray-click class=MainWnd 107 rbuttonup#1"]=check_tray_menu

quiet() { [ -z "$out" ] || fail "$command printed: $out"; }
settings_shown() { "$bin/desktopctl" list | awk -F'\t' '$3 == "SetWnd" && $5 == 1 { found = 1 } END { exit !found }'; }
# The window lists the languages once it has started (a moment after it is shown).
languages_listed() { "$bin/desktopctl" tree class=SetWnd | awk -F'\t' '$4 == "English" { found = 1 } END { exit !found }'; }
check_settings_open() { quiet; eventually languages_listed || fail "no settings window with its language list"; }
check_english() {
  quiet
  eventually field_is device_select_name 4 Mouse || fail "the device list is not in English: $(first_field device_select_name 4)"
}
settings_closed() { ! settings_shown; }
check_settings_closed() { quiet; eventually settings_closed || fail "the settings window is still shown"; }
check_next() { quiet; eventually list_is "10 11 00" || fail "device_select_next: list $(list_state)"; }
check_prev() { quiet; eventually list_is "11 10 00" || fail "device_select_prev: list $(list_state)"; }
check_settings_page() { quiet; eventually field_is device_function_switch 5 4 || fail "the settings page is not shown"; }
check_cleared() { quiet; }
check_rate_selected() { quiet; eventually field_is polling_rate_option_2 8 1 || fail "500 Hz is not selected"; }
check_upload_captured() {
  [ -n "$out" ] && grep -qv "^col0[34] \(out\|in\) " <<<"$out" && fail "hidsim capture 1 printed other lines: $out"
  eventually upload_is 1 "01 06 06 02 " || fail "the upload's commands: $(upload_commands 1)"
}
check_dump() {
  grep -q "^model 320f:225a " <<<"$out" || fail "hidsim dump 1 shows no model line"
  grep -q "^area config (2048 bytes)$" <<<"$out" || fail "hidsim dump 1 shows no settings area"
  # Profile 0's polling-rate option and its cable rate are 500 Hz (2); profile 1 keeps 1000 Hz (3).
  { config_byte_is 1 11 02 && config_byte_is 1 95 02 && config_byte_is 1 $((128 + 11)) 03; } ||
    fail "profile 0's block does not hold the new rate: $(config_byte 1 11) $(config_byte 1 95) $(config_byte 1 139)"
}
check_tree() {
  local t=$'\t'
  grep -q "^1${t}device_list_layout${t}HorizontalLayout" <<<"$out" || fail "the tree has no device list"
  grep -q "${t}polling_rate_option_2${t}Option${t}500Hz${t}${t}1${t}1${t}1\$" <<<"$out" ||
    fail "the tree does not show 500 Hz selected"
}
check_unplugged() { quiet; eventually list_is "00 11 00" || fail "after the unplug: list $(list_state)"; }
check_replugged() { quiet; eventually list_is "10 11 00" || fail "after the replug: list $(list_state)"; }
check_receiver_plugged() { [ "$out" = 3 ] || fail "the receiver is not model 3: $out"; }
check_through_receiver() {
  quiet
  eventually has_out_reports 3 || fail "the receiver hears no command"
  list_is "10 11 00" || fail "through the receiver: list $(list_state)"
}
check_tray_menu() {
  quiet
  eventually menu_shown || fail "no tray menu"
  # Its "exit" ends the program, and run-periconf.sh ends the simulator after it.
  "$bin/desktopctl" click class=DuiMenuWnd exit || fail "the tray menu has no exit"
  eventually run_ended || fail "the exit did not end periconf and run-periconf.sh"
  grep -q "^run: stopping hidsim" "$work/run.out" || fail "run-periconf.sh did not stop hidsim"
}
run_ended() { ! kill -0 "$run_pid" 2>/dev/null; }

# ---- The README's commands ---------------------------------------------------------------------------
# The ```sh blocks of the two sections, in README order; each line one command, its comment dropped.
commands=$(awk '
  /^## / { section = ($0 == "## What this build does not do" || $0 == "## Running Periconf") }
  section && /^```sh$/ { block = 1; next }
  block && /^```$/ { block = 0; next }
  block && NF { sub(/[ \t]+#.*$/, ""); print }' "$readme")
[ -n "$commands" ] || { echo "FAIL: no commands in $readme" >&2; exit 1; }

declare -A seen
while IFS= read -r line; do
  command=${line#build/bin/}
  seen["$command"]=$((${seen["$command"]:-0} + 1))
  key="$command#${seen["$command"]}"
  check=${checks["$key"]:-}
  if [ -z "$check" ]; then
    fail "the README's command \"$line\" (occurrence ${seen["$command"]}) has no check here"
    continue
  fi
  unset "checks[$key]"
  read -ra words <<<"$command"
  out=$("$bin/${words[0]}" "${words[@]:1}" 2>"$work/command.err")
  status=$?
  if [ $status -ne 0 ]; then
    fail "\"$line\" failed ($status): $(cat "$work/command.err")"
    continue
  fi
  "$check"
done <<<"$commands"
for key in "${!checks[@]}"; do fail "a check for \"$key\", which the README does not have"; done

if [ $failures -ne 0 ]; then
  echo "--- run-periconf.sh printed:" >&2
  cat "$work/run.out" >&2
  echo "--- periconf's log (the last lines):" >&2
  tail -n 60 "$session/periconf.log" >&2 2>/dev/null
  exit 1
fi
echo "the README's walk-through ran: $(wc -l <<<"$commands") commands"
