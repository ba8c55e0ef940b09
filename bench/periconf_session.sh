# Shared by the Periconf benchmark scripts (sourced): a private session with hidsim and periconf.
#   start_session [hidsim serve options]   starts both, waits for the main window
#   start_daemon [hidsim serve options]; start_periconf   the same in two steps
#   entry_shown N                          0/1: whether device-list entry N is shown
#   shown_selected NAME                    0/1: whether a shown control NAME of the main window is selected
#   config_byte ID OFFSET                  byte OFFSET of model ID's settings area, from hidsim's dump
#   now_ms                                 the time in milliseconds
#   figures                                "<longest> <median>" of the array times
#   end_session                            ends periconf by its end request, then hidsim
bin=${BUILD_DIR:-build}/bin
[ -x "$bin/periconf" ] && [ -x "$bin/hidsim" ] && [ -x "$bin/desktopctl" ] || {
  echo "build first: bash scripts/setup.sh" >&2
  exit 1
}
session=$(mktemp -d "${TMPDIR:-/tmp}/periconf-bench-XXXXXX")
mkdir -p "$session/desktop" "$session/data" "$session/config"
export WIN32_DESKTOP_DIR=$session/desktop HIDSIM_SOCKET=$session/desktop/hidsim.sock
export XDG_DATA_HOME=$session/data XDG_CONFIG_HOME=$session/config
sim_pid=
app_pid=

start_daemon() {
  "$bin/hidsim" serve "$@" >"$session/hidsim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do grep -q listening "$session/hidsim.log" 2>/dev/null && break; sleep 0.1; done
}

start_periconf() {
  "$bin/periconf" >"$session/periconf.log" 2>&1 &
  app_pid=$!
  "$bin/desktopctl" wait class=MainWnd 20000 >/dev/null
}

start_session() {
  start_daemon "$@"
  start_periconf
}

entry_shown() {
  "$bin/desktopctl" tree class=MainWnd 2>/dev/null |
    awk -F'\t' -v want="$1" '$3 == "DeviceOption" { if (n++ == want) { print $6; exit } }'
}

shown_selected() {  # a control is shown only if every one above it is visible too
  "$bin/desktopctl" tree class=MainWnd 2>/dev/null |
    awk -F'\t' -v want="$1" '{ shown[$1] = ($1 == 0 ? 1 : shown[$1 - 1]) && $6 == 1 }
      $2 == want && shown[$1] && $8 == 1 { found = 1 } END { print found + 0 }'
}

# An all-zero row is left out of the dump: its bytes read 0.
config_byte() {
  local row line fields
  row=$(printf "%04x:" $(($2 / 32 * 32)))
  line=$("$bin/hidsim" dump "$1" | awk -v row="$row" '/^area / { inconfig = ($2 == "config") } inconfig && $1 == row { print; exit }')
  if [ -z "$line" ]; then echo 0; return; fi
  read -r -a fields <<<"$line"
  echo $((16#${fields[$((1 + $2 % 32))]}))
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

figures() {
  printf "%s\n" "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print a[NR], a[int((NR + 1) / 2)] }'
}

end_session() {
  "$bin/desktopctl" post class=MainWnd '{4695579F-999A-41d4-9FAF-EFFCE93EBF15}' 4 0 >/dev/null 2>&1 || true
  for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  kill "$app_pid" 2>/dev/null || true
  "$bin/hidsim" stop >/dev/null 2>&1 || kill "$sim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$session"
}
trap end_session EXIT
