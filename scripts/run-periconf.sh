#!/usr/bin/env bash
# Runs Periconf against the device simulator: sets up and builds when needed, starts hidsim with the
# first mouse model on its cable and the second model through its receiver, starts periconf, prints what
# its window shows, and leaves both running until Ctrl-C, which ends both in order.
#
# Everything lives in a private folder (desktop bus, hidsim socket, the user's profile files), printed at
# the start; other shells reach the same session with the two exports it prints.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
bin=$build_dir/bin

# Only what runs here is built (periconf with its skin, data and libraries, hidsim, desktopctl);
# scripts/test.sh builds the rest. JOBS=N limits the build's parallelism.
run_targets=(periconf hidsim desktopctl)
if [ -n "${PERICONF_SKIP_BUILD:-}" ]; then
  :  # the binaries as they are (the README's walk-through test, which runs beside other tests)
elif [ ! -f "$build_dir/CMakeCache.txt" ] || [ ! -x "$bin/periconf" ] || [ ! -x "$bin/hidsim" ] ||
     [ ! -x "$bin/desktopctl" ]; then
  BUILD_DIR=$build_dir bash scripts/setup.sh "${run_targets[@]}"
else
  # Quiet when nothing changed; a failed build shows its whole output.
  build_log=$(mktemp "${TMPDIR:-/tmp}/periconf-build-XXXXXX")
  if ! cmake --build "$build_dir" -j"${JOBS:-$(nproc)}" --target "${run_targets[@]}" >"$build_log" 2>&1; then
    cat "$build_log" >&2
    rm -f "$build_log"
    echo "run: the build failed" >&2
    exit 1
  fi
  rm -f "$build_log"
fi

session=$(mktemp -d "${TMPDIR:-/tmp}/periconf-run-XXXXXX")
mkdir -p "$session/desktop" "$session/data" "$session/config"
chmod 700 "$session/desktop"
export WIN32_DESKTOP_DIR=$session/desktop
export HIDSIM_SOCKET=$session/desktop/hidsim.sock
export XDG_DATA_HOME=$session/data XDG_CONFIG_HOME=$session/config

sim_pid=
app_pid=
stopped=
stop_all() {
  trap - INT TERM EXIT
  [ -n "$stopped" ] && return
  stopped=1
  echo
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    echo "run: ending periconf"
    "$bin/desktopctl" post class=MainWnd '{4695579F-999A-41d4-9FAF-EFFCE93EBF15}' 4 0 >/dev/null 2>&1 || true
    for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill "$app_pid" 2>/dev/null || true
  fi
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    echo "run: stopping hidsim"
    "$bin/hidsim" stop >/dev/null 2>&1 || kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  wait 2>/dev/null || true
  echo "run: done (the session folder $session is kept)"
}
trap stop_all INT TERM EXIT

"$bin/hidsim" serve --plug wired --plug receiver2 >"$session/hidsim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do grep -q listening "$session/hidsim.log" 2>/dev/null && break; sleep 0.1; done
grep -q listening "$session/hidsim.log" || { cat "$session/hidsim.log"; exit 1; }
sed 's/^hidsim: //; s/^/hidsim: /' "$session/hidsim.log"

"$bin/periconf" >"$session/periconf.log" 2>&1 &
app_pid=$!
"$bin/desktopctl" wait class=MainWnd 20000 >/dev/null

# What the window shows once both mice are in the list: the entries, then the selected page's settings.
show() {
  "$bin/desktopctl" tree class=MainWnd | awk -F'\t' '
    $2 == "device_select_layout" { inlist = 1; next }
    inlist && $1 == 2 { inlist = 0 }
    inlist && $3 == "DeviceOption" { shown = $6; n++ }
    inlist && $2 == "device_select" { selected = $8 }
    inlist && $2 == "device_select_name" && shown == 1 {
      printf "device %d: %s%s\n", n - 1, $4, selected == 1 ? " (selected)" : "" }
    $2 == "device_switch" { inpages = 1; depth = $1; next }
    inpages && $1 <= depth { inpages = 0 }
    inpages && $1 == depth + 1 { page = $6 }
    inpages && page == 1 && $2 ~ /^DPI_enable_check_/ { sub("DPI_enable_check_", "", $2); on[$2] = $8 }
    inpages && page == 1 && $2 ~ /^DPI_edit_/ { sub("DPI_edit_", "", $2); dpi[$2] = $4 }
    inpages && page == 1 && $2 ~ /^polling_rate_option_/ && $8 == 1 { rate = $4 }
    END {
      line = "DPI stages:"
      for (i = 0; i < 6; i++) if (i in dpi) line = line " " dpi[i] (on[i] == 1 ? "" : "(off)")
      print line
      print "polling rate: " rate
    }'
}
for _ in $(seq 100); do
  [ "$(show | grep -c '^device ')" -ge 2 ] && break
  sleep 0.1
done
echo
echo "Periconf shows:"
show | sed 's/^/  /'
cat <<EOF

Both run until Ctrl-C. In another shell:
  export WIN32_DESKTOP_DIR=$WIN32_DESKTOP_DIR HIDSIM_SOCKET=$HIDSIM_SOCKET
and try the commands of the README ("Running Periconf").
EOF
wait "$app_pid" || true
app_pid=
