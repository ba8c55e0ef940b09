#!/usr/bin/env bash
# The README's walk-through, as a newcomer runs it: every ```sh block of README.md, read from the README
# itself and run line by line in its order, each command checked for what it prints and what it does.
# The blocks that use Periconf run in one session of scripts/run-periconf.sh, started first; a block
# that starts a session of its own (its first line makes a desktop folder or serves) runs after that
# session ended, in a fresh one; the set-up blocks (bash scripts/...) are this suite's own runs and are
# not run again. A command without a check here, or a check whose command the README no longer has,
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
background=()  # what the blocks' own lines started with "&"
cleanup() {
  if [ -n "$run_pid" ] && kill -0 "$run_pid" 2>/dev/null; then
    kill -TERM "$run_pid" 2>/dev/null
    for _ in $(seq 300); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
  fi
  end_background
  rm -rf "$work"
}
end_background() {
  local pid
  for pid in "${background[@]}"; do kill -0 "$pid" 2>/dev/null && kill -TERM "$pid" 2>/dev/null; done
  for pid in "${background[@]}"; do wait "$pid" 2>/dev/null; done
  background=()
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

# The README's commands run as a user runs them from the repository: "build/bin/..." is this build's.
# Their own folders (mktemp) and the user's settings (updsim --register) stay in this test's folder.
mkdir -p "$work/view" "$work/tmp" "$work/data" "$work/config"
ln -s "$build_dir" "$work/view/build"
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config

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

# ---- What the windows and the simulator show ---------------------------------------------------------
tree() { "$bin/desktopctl" tree class=MainWnd; }
# "shown selected" per device entry, e.g. "10 11 00".
list_state() {
  tree | awk -F'\t' '
    $3 == "DeviceOption" { if (n++) printf " "; printf "%s", $6 }
    $2 == "device_select" && n { printf "%s", $8 }
    END { print "" }'
}
list_is() { [ "$(list_state)" = "$1" ]; }
# Field f (4 text, 5 value, 8 selected) of the first control of that name that is shown (it and every
# control above it visible): the selected page's. (The readers take their whole input: a reader that
# stops early would fail the pipeline.)
shown_field() {
  tree | awk -F'\t' -v name="$1" -v f="$2" '
    { shown[$1] = ($1 == 0 || shown[$1 - 1]) && $6 == 1 }
    $2 == name && shown[$1] && !done { print $f; done = 1 }'
}
field_is() { [ "$(shown_field "$1" "$2")" = "$3" ]; }
# The command bytes of a model's captured output reports that belong to a settings upload, in order.
upload_commands() {
  "$bin/hidsim" capture "$1" | awk '$2 == "out" && ($6 == "01" || $6 == "06" || $6 == "02") { printf "%s ", $6 }'
}
upload_is() { [ "$(upload_commands "$1")" = "$2" ]; }
# Byte `offset` of the settings area in a dump (rows of 32, all-zero rows left out) read from stdin.
config_byte_of() {
  awk -v at="$1" '
    $1 == "area" { inconfig = $2 == "config"; next }
    inconfig && !found && $1 == sprintf("%04x:", int(at / 32) * 32) { print $(2 + at % 32); found = 1 }
    END { if (!found) print "00" }'
}
config_byte() { "$bin/hidsim" dump "$1" | config_byte_of "$2"; }
config_byte_is() { [ "$(config_byte "$1" "$2")" = "$3" ]; }
has_out_reports() { "$bin/hidsim" capture "$1" | grep -c "^col04 out" >/dev/null; }
window_shown() { "$bin/desktopctl" list | awk -F'\t' -v cls="$1" '$3 == cls && $5 == 1 { found = 1 } END { exit !found }'; }
ended() { ! kill -0 "$1" 2>/dev/null; }
has_line() { grep -q "$2" "$1" 2>/dev/null; }

# ---- The checks, by command and its occurrence in the README --------------------------------------------
# Each gets what the command printed in $out (a line ending in "&": the file $out_file, which it goes on
# writing); a command that should print nothing is checked for that.
declare -A checks
# The language switch, in the settings window.
checks["desktopctl click class=MainWnd setbtn#1"]=check_settings_open
checks["desktopctl select class=SetWnd Language_combox_info 1#1"]=check_english
checks["desktopctl click class=SetWnd closebtn#1"]=check_settings_closed
# Running Periconf.
checks["desktopctl click class=MainWnd device_select_next#1"]=check_next
checks["desktopctl click class=MainWnd device_select_prev#1"]=check_prev
checks["desktopctl select class=MainWnd device_function_switch 4#1"]=check_settings_page
checks["hidsim capture 1 clear#1"]=quiet
checks["desktopctl select class=MainWnd polling_rate_option_2 1#1"]=check_rate_selected
checks["hidsim capture 1#1"]=check_upload_captured
checks["hidsim dump 1#1"]=check_dump
checks["desktopctl tree class=MainWnd#1"]=check_tree
checks["hidsim unplug 1#1"]=check_unplugged
checks["hidsim replug 1#1"]=check_replugged
checks["hidsim plug receiver --share 1#1"]=check_receiver_plugged
checks["hidsim unplug 1#2"]=check_through_receiver
checks["desktopctl tray-click class=MainWnd 107 rbuttonup#1"]=check_tray_menu
# The keyboard page, in the same session.
checks["hidsim plug keyboard#1"]=check_keyboard_plugged
checks["desktopctl click class=MainWnd device_select_next#2"]=check_keyboard_selected
checks["desktopctl select class=MainWnd device_function_switch 4#2"]=check_keyboard_settings_page
checks["hidsim set 4 config 21 1#1"]=quiet
checks["hidsim event 4 sync#1"]=check_winlock_shown
checks["desktopctl click class=MainWnd polling_rate_option_1#1"]=check_keyboard_rate_written
checks["hidsim dump 4#1"]=check_keyboard_dump
# The simulator's block, in a session of its own.
checks['export WIN32_DESKTOP_DIR=$(mktemp -d)#1']=quiet
checks['export HIDSIM_SOCKET=$WIN32_DESKTOP_DIR/hidsim.sock#1']=quiet
checks["hidsim serve --plug keyboard &#1"]=check_keyboard_served
checks["hidsim plug keyboard-receiver --share 1#1"]=check_keyboard_receiver_plugged
checks["hidsim link 2 down-for 3#1"]=quiet
checks["hidsim event 1 key-press 0x41#1"]=quiet
checks["hidsim keys 1 171#1"]=quiet
checks["hidsim set 1 config 0 2#1"]=quiet
checks["hidsim plug mousepad#1"]=check_mousepad_plugged
checks["hidsim phone 3 2#1"]=quiet
checks["hidsim dump 2#1"]=check_shared_dump
checks["hidsim stop#1"]=check_daemon_stopped
# The update server's block.
checks["updsim serve --root build/testdata/update --port 18080 --register &#1"]=check_updsim_serving
checks["curl -d 'app_key=OVRIN_1_619307_KORVA-R512Zedar_1&version=105' http://127.0.0.1:18080/api/updates#1"]=check_offers
checks['kill $!#1']=check_updsim_ended
# Flashlift's block.
checks['export WIN32_DESKTOP_DIR=$(mktemp -d)#2']=quiet
checks['export HIDSIM_SOCKET=$WIN32_DESKTOP_DIR/hidsim.sock#2']=quiet
checks["hidsim serve --plug receiver2-upgradable &#1"]=check_upgradable_served
checks["hidsim state 1#1"]=check_state_before
checks["flashlift &#1"]=check_flashlift_started
checks["desktopctl wait title=Brelvo#1"]=check_flashlift_window
checks["desktopctl click title=Brelvo 1000#1"]=quiet
checks["desktopctl tree title=Brelvo#1"]=check_flashlift_tree
checks["hidsim state 1#2"]=check_state_upgraded
checks["desktopctl close title=Brelvo; hidsim stop#1"]=check_flashlift_closed

quiet() { [ -z "$out" ] || fail "$command printed: $out"; }
# The window lists the languages once it has started (a moment after it is shown).
languages_listed() { "$bin/desktopctl" tree class=SetWnd | awk -F'\t' '$4 == "English" { found = 1 } END { exit !found }'; }
check_settings_open() { quiet; eventually languages_listed || fail "no settings window with its language list"; }
check_english() {
  quiet
  eventually field_is device_select_name 4 Mouse || fail "the device list is not in English: $(shown_field device_select_name 4)"
}
check_settings_closed() { quiet; eventually eval '! window_shown SetWnd' || fail "the settings window stays open"; }
check_next() { quiet; eventually list_is "10 11 00" || fail "device_select_next: list $(list_state)"; }
check_prev() { quiet; eventually list_is "11 10 00" || fail "device_select_prev: list $(list_state)"; }
check_settings_page() { quiet; eventually field_is device_function_switch 5 4 || fail "the settings page is not shown"; }
check_rate_selected() { quiet; eventually field_is polling_rate_option_2 8 1 || fail "500 Hz is not selected"; }
check_upload_captured() {
  [ -n "$out" ] && grep -qv "^col0[34] \(out\|in\) " <<<"$out" && fail "hidsim capture 1 printed other lines: $out"
  eventually upload_is 1 "01 06 06 02 " || fail "the upload's commands: $(upload_commands 1)"
}
check_dump() {
  grep -q "^model 320f:225a " <<<"$out" || fail "hidsim dump 1 shows no model line"
  grep -q "^area config (2048 bytes)$" <<<"$out" || fail "hidsim dump 1 shows no settings area"
  # The bytes the README names: profile 0's polling-rate option and its cable rate are 500 Hz (2);
  # profile 1 keeps 1000 Hz (3).
  local b11 b95 b139
  b11=$(config_byte_of 11 <<<"$out") b95=$(config_byte_of 95 <<<"$out") b139=$(config_byte_of $((128 + 11)) <<<"$out")
  [ "$b11 $b95 $b139" = "02 02 03" ] || fail "profile 0's block does not hold the new rate: $b11 $b95 $b139"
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
  eventually window_shown DuiMenuWnd || fail "no tray menu"
  "$bin/desktopctl" tree class=DuiMenuWnd | grep -q "$(printf '\texit\t')" || fail "the tray menu has no exit"
  "$bin/desktopctl" close class=DuiMenuWnd
  eventually eval '! window_shown DuiMenuWnd' || fail "the tray menu stays open"
}
check_keyboard_plugged() {
  [ "$out" = 4 ] || fail "the keyboard is not model 4: $out"
  eventually list_is "10 11 10" || fail "the keyboard's entry is not shown: list $(list_state)"
}
check_keyboard_selected() { quiet; eventually list_is "10 10 11" || fail "the keyboard's entry: list $(list_state)"; }
check_keyboard_settings_page() {
  quiet
  eventually field_is winlockflag_option 6 1 || fail "the keyboard's settings are not shown"
}
check_winlock_shown() { quiet; eventually field_is winlockflag_option 8 1 || fail "winlockflag_option is not selected"; }
check_keyboard_rate_written() { quiet; eventually config_byte_is 4 22 01 || fail "the keyboard's rate: $(config_byte 4 22)"; }
check_keyboard_dump() {
  grep -q "^area config " <<<"$out" || fail "hidsim dump 4 shows no settings area"
  [ "$(config_byte_of 22 <<<"$out")" = 01 ] || fail "byte 22 is $(config_byte_of 22 <<<"$out")"
  [ "$(config_byte_of 21 <<<"$out")" = 01 ] || fail "byte 21 (the Windows lock) is $(config_byte_of 21 <<<"$out")"
}
served_daemon=
check_keyboard_served() {
  served_daemon=$last_background
  eventually has_line "$out_file" "^hidsim: listening" || fail "hidsim serve did not come up: $(cat "$out_file")"
  has_line "$out_file" "^plugged keyboard as 1$" || fail "hidsim serve printed: $(cat "$out_file")"
}
check_keyboard_receiver_plugged() { [ "$out" = 2 ] || fail "the keyboard's receiver is not model 2: $out"; }
check_mousepad_plugged() { [ "$out" = 3 ] || fail "the mouse pad is not model 3: $out"; }
check_shared_dump() {
  grep -q "^area config " <<<"$out" || fail "hidsim dump 2 shows no settings area"
  [ "$(config_byte_of 0 <<<"$out")" = 02 ] || fail "the shared keyboard's profile byte is $(config_byte_of 0 <<<"$out")"
  grep -q "^capture" <<<"$out" || fail "hidsim dump 2 shows no reports"
}
check_daemon_stopped() { eventually ended "$served_daemon" || fail "hidsim stop did not end the daemon"; }
updsim_pid=
check_updsim_serving() {
  updsim_pid=$last_background
  command -v curl >/dev/null || skip_block="no curl on this machine"
  eventually eval 'has_line "$out_file" "^updsim: serving http://127.0.0.1:18080/api/" || ended $updsim_pid' ||
    fail "updsim did not come up"
  if ended "$updsim_pid"; then
    # Another walk-through of this machine may hold the port: the block cannot run now.
    if has_line "$out_file.err" "cannot listen on 127.0.0.1:18080"; then skip_block="port 18080 is taken"
    else fail "updsim ended: $(cat "$out_file.err")"; fi
  fi
}
check_offers() { grep -q '"version"' <<<"$out" || fail "the update query answered: $out"; }
check_updsim_ended() { quiet; eventually ended "$updsim_pid" || fail "updsim goes on"; }
check_upgradable_served() {
  served_daemon=$last_background
  eventually has_line "$out_file" "^hidsim: listening" || fail "hidsim serve did not come up: $(cat "$out_file")"
  has_line "$out_file" "^plugged receiver2-upgradable as 1$" || fail "hidsim serve printed: $(cat "$out_file")"
}
state_is() { "$bin/hidsim" state 1 | tr '\n' ' ' | grep -q "$1"; }
check_state_before() {
  grep -q "^mode application" <<<"$out" && grep -q "^firmware 0x0100" <<<"$out" && grep -q "^packets 0" <<<"$out" ||
    fail "the receiver's state before: $out"
}
flashlift_pid=
check_flashlift_started() { flashlift_pid=$last_background; }
check_flashlift_window() { :; }
check_flashlift_tree() {
  local t=$'\t'
  grep -q "${t}1006${t}" <<<"$out" && grep -q "${t}1002${t}" <<<"$out" || fail "Flashlift's tree: $out"
}
check_state_upgraded() {
  # As the user waits for "IAP upgrade Success!" in the log before asking.
  eventually eval '"$bin/desktopctl" tree title=Brelvo | grep -q "IAP upgrade Success!"' || fail "no success in Flashlift's log"
  eventually state_is "mode application firmware 0x0201 packets 1071 " || fail "after the upgrade: $("$bin/hidsim" state 1)"
}
check_flashlift_closed() {
  eventually ended "$flashlift_pid" || fail "Flashlift goes on"
  eventually ended "$served_daemon" || fail "hidsim goes on"
}

# The end of the session: the tray menu's "exit" ends the program, and run-periconf.sh the simulator.
end_session() {
  [ -n "$run_pid" ] || return
  "$bin/desktopctl" tray-click class=MainWnd 107 rbuttonup
  eventually window_shown DuiMenuWnd || fail "no tray menu at the end"
  "$bin/desktopctl" click class=DuiMenuWnd exit || fail "the tray menu has no exit"
  eventually ended "$run_pid" || fail "the exit did not end periconf and run-periconf.sh"
  grep -q "^run: stopping hidsim" "$work/run.out" || fail "run-periconf.sh did not stop hidsim"
  run_pid=
}

# ---- The README's commands ---------------------------------------------------------------------------
# Every ```sh block, in README order: "BLOCK<tab>LINE<tab>command" for each line, its comment dropped.
commands=$(awk '
  /^```sh$/ { block++; inblock = 1; next }
  inblock && /^```$/ { inblock = 0; next }
  inblock && NF { sub(/[ \t]+#.*$/, ""); print block "\t" NR "\t" $0 }' "$readme")
[ -n "$commands" ] || { echo "FAIL: no commands in $readme" >&2; exit 1; }

cd "$work/view" || exit 1
export TMPDIR=$work/tmp
declare -A seen used
block=0
kind=
skip_block=
ran=0
n=0
while IFS=$'\t' read -r this_block at line; do
  if [ "$this_block" != "$block" ]; then
    [ "$kind" = own ] && end_background
    block=$this_block
    skip_block=
    case "$line" in
      "bash scripts/"*) kind=setup ;;
      "export WIN32_DESKTOP_DIR="* | *" serve "*"&") kind=own; end_session ;;
      *) kind=session
         [ -n "$run_pid" ] || fail "README line $at needs the session of run-periconf.sh, which its blocks above ended" ;;
    esac
  fi
  [ "$kind" = setup ] && continue
  command=${line//build\/bin\//}
  seen["$command"]=$((${seen["$command"]:-0} + 1))
  key="$command#${seen["$command"]}"
  check=${checks["$key"]:-}
  if [ -z "$check" ]; then
    fail "the README's command \"$line\" (line $at, occurrence ${seen["$command"]}) has no check here"
    continue
  fi
  used["$key"]=1  # (unset would expand a key's "$(...)" once more)
  if [ -n "$skip_block" ]; then
    echo "skipped: \"$line\" ($skip_block)"
    continue
  fi
  n=$((n + 1))
  out_file=$work/command.$n.out
  eval "$line" </dev/null >"$out_file" 2>"$out_file.err"
  status=$?
  case "$line" in *"&") last_background=$!; background+=("$!") ;; esac
  if [ $status -ne 0 ]; then
    fail "\"$line\" (line $at) failed ($status): $(cat "$out_file.err")"
    continue
  fi
  out=$(cat "$out_file")
  "$check"
  ran=$((ran + 1))
done <<<"$commands"
end_session
end_background
for key in "${!checks[@]}"; do
  [ -n "${used["$key"]:-}" ] || fail "a check for \"$key\", which the README does not have"
done

if [ $failures -ne 0 ]; then
  echo "--- run-periconf.sh printed:" >&2
  cat "$work/run.out" >&2
  echo "--- periconf's log (the last lines):" >&2
  tail -n 60 "$session/periconf.log" >&2 2>/dev/null
  exit 1
fi
echo "the README's walk-through ran: $ran commands"
