#!/usr/bin/env bash
# Starts a headless Wayland desktop (sway), PipeWire, the desktop portal with
# its wlroots back end and a native Wayland colour window, all on a session
# bus of their own (dbus-run-session), then runs the given test command
# there. Exit status 77: the desktop could not be started.
#   wayland_stack.sh FOLDER WINDOW_PROGRAM "WINDOW ARGUMENTS" -- COMMAND...
# The command finds the window's process in PELORIN_TEST_WINDOW_PID.
# PELORIN_PORTAL_SHIM: a library preloaded into the wlroots portal (see
# screencopy_shm_shim.c), for a machine without a GPU. PELORIN_STACK_XWAYLAND:
# run XWayland too; the command finds it in DISPLAY.
set -u
folder=$1 window=$2 placement=$3
if [ -z "${PELORIN_STACK_BUS:-}" ]; then
  # The bus and every service it starts keep their files in the folder.
  export XDG_RUNTIME_DIR=$folder/runtime HOME=$folder/home XDG_CONFIG_HOME=$folder/config
  export XDG_DATA_HOME=$folder/data XDG_CACHE_HOME=$folder/cache
  mkdir -p "$XDG_RUNTIME_DIR" "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" \
    "$XDG_CONFIG_HOME/xdg-desktop-portal-wlr"
  chmod 700 "$XDG_RUNTIME_DIR"
  export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
  export XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland PELORIN_STACK_BUS=1
  unset DISPLAY WAYLAND_DISPLAY SWAYSOCK DBUS_SESSION_BUS_ADDRESS
  command -v dbus-run-session > /dev/null || { echo "stack: no dbus-run-session"; exit 77; }
  exec dbus-run-session -- "$0" "$@"
fi
shift 4

children=()
finish() {
  for ((i = ${#children[@]} - 1; i >= 0; i--)); do kill "${children[i]}" 2>/dev/null; done
  wait 2>/dev/null
}
trap finish EXIT
fail() {
  echo "stack: $*"
  for log in "$folder"/*.log; do echo "== $log"; tail -n 15 "$log"; done
  exit 77
}
waitFor() {  # waitFor TENTHS_OF_A_SECOND TEST...
  local tries=$1
  shift
  for ((n = 0; n < tries; n++)); do "$@" && return 0; sleep 0.1; done
  return 1
}
named() { busctl --user list --no-legend 2>/dev/null | grep -q "^$1 "; }

xwayland=disable
if [ -n "${PELORIN_STACK_XWAYLAND:-}" ]; then
  command -v Xwayland > /dev/null || fail "no Xwayland"
  xwayland=force
fi
printf '%s\n' 'output HEADLESS-1 resolution 1280x720 position 0 0' "xwayland $xwayland" \
  'default_border none' 'default_floating_border none' 'seat * hide_cursor 100' > "$folder/sway.config"
sway -c "$folder/sway.config" > "$folder/sway.log" 2>&1 &
children+=($!)
waitFor 100 compgen -G "$XDG_RUNTIME_DIR/wayland-*[0-9]" > /dev/null || fail "sway did not start"
socket=$(compgen -G "$XDG_RUNTIME_DIR/wayland-*[0-9]" | head -n 1)
export WAYLAND_DISPLAY=${socket##*/}
waitFor 50 compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock" > /dev/null || fail "sway gave no control socket"
SWAYSOCK=$(compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock" | head -n 1)
export SWAYSOCK
dbus-update-activation-environment WAYLAND_DISPLAY SWAYSOCK > /dev/null 2>&1
if [ "$xwayland" = force ]; then
  swaymsg exec "echo \$DISPLAY > '$folder/display'" > /dev/null
  waitFor 50 test -s "$folder/display" || fail "sway started no XWayland"
  DISPLAY=$(cat "$folder/display")
  export DISPLAY
fi

pipewire > "$folder/pipewire.log" 2>&1 &
children+=($!)
waitFor 50 test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "pipewire did not start"
wireplumber > "$folder/wireplumber.log" 2>&1 &
children+=($!)

# The monitor is chosen without asking, unless PELORIN_PORTAL_CHOOSER names
# a command to answer the portal's question (one that fails: the user refuses).
if [ -n "${PELORIN_PORTAL_CHOOSER:-}" ]; then
  chooser=("chooser_type=simple" "chooser_cmd=$PELORIN_PORTAL_CHOOSER")
else
  chooser=("chooser_type=none" "output_name=HEADLESS-1")
fi
printf '%s\n' '[screencast]' "${chooser[@]}" 'max_fps=30' > "$XDG_CONFIG_HOME/xdg-desktop-portal-wlr/config"
# The back ends a sway desktop uses: where KDE's is installed too, the
# portal would hand it what no other offers (the global shortcuts), and its
# key service has no keys to watch under sway.
mkdir -p "$folder/portals"
for portal in /usr/share/xdg-desktop-portal/portals/*.portal; do
  [ "${portal##*/}" = kde.portal ] || cp "$portal" "$folder/portals/"
done
export XDG_DESKTOP_PORTAL_DIR=$folder/portals
LD_PRELOAD=${PELORIN_PORTAL_SHIM:-} /usr/libexec/xdg-desktop-portal-wlr -l DEBUG > "$folder/portal-wlr.log" 2>&1 &
children+=($!)
waitFor 100 named org.freedesktop.impl.portal.desktop.wlr || fail "the wlroots portal did not start"
/usr/libexec/xdg-desktop-portal > "$folder/portal.log" 2>&1 &
children+=($!)
waitFor 100 named org.freedesktop.portal.Desktop || fail "the desktop portal did not start"

QT_QPA_PLATFORM=wayland "$window" $placement > "$folder/window.log" 2>&1 &
children+=($!)
export PELORIN_TEST_WINDOW_PID=$!
windowUp() { swaymsg -t get_tree 2>/dev/null | grep -q '"app_id": "wayland_colour_window"'; }
waitFor 100 windowUp || fail "the test window did not appear"
sleep 0.5  # its first picture drawn

"$@"
