#!/usr/bin/env bash
# Starts GNOME's compositor headless (mutter with one virtual monitor),
# PipeWire, the desktop portal with its GNOME back end and a native Wayland
# colour window, all on a session bus of their own (dbus-run-session), then
# runs the given test command there. The portal's permission store is given
# a screen-cast grant of the monitor under a restore token, so the portal
# starts without its chooser; the command finds the token in
# PELORIN_TEST_RESTORE_TOKEN. Exit status 77: the desktop could not start.
#   gnome_stack.sh FOLDER WINDOW_PROGRAM "WINDOW ARGUMENTS" -- COMMAND...
set -u
folder=$1 window=$2 placement=$3
if [ -z "${PELORIN_STACK_BUS:-}" ]; then
  export XDG_RUNTIME_DIR=$folder/runtime HOME=$folder/home XDG_CONFIG_HOME=$folder/config
  export XDG_DATA_HOME=$folder/data XDG_CACHE_HOME=$folder/cache
  mkdir -p "$XDG_RUNTIME_DIR" "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"
  chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland PELORIN_STACK_BUS=1
  export GSETTINGS_BACKEND=memory LIBGL_ALWAYS_SOFTWARE=1
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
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

export WAYLAND_DISPLAY=wayland-0
mutter --headless --virtual-monitor 1280x720 --wayland --no-x11 --wayland-display=$WAYLAND_DISPLAY \
  > "$folder/mutter.log" 2>&1 &
children+=($!)
waitFor 100 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "mutter did not start"
waitFor 100 named org.gnome.Mutter.ScreenCast || fail "mutter offers no screen cast"
dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP > /dev/null 2>&1

pipewire > "$folder/pipewire.log" 2>&1 &
children+=($!)
waitFor 50 test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "pipewire did not start"
wireplumber > "$folder/wireplumber.log" 2>&1 &
children+=($!)

# The back ends a GNOME desktop uses: where KDE's is installed too, the
# portal would hand it what no other offers (the global shortcuts), and its
# key service has no keys to watch under mutter.
mkdir -p "$folder/portals"
for portal in /usr/share/xdg-desktop-portal/portals/*.portal; do
  [ "${portal##*/}" = kde.portal ] || cp "$portal" "$folder/portals/"
done
export XDG_DESKTOP_PORTAL_DIR=$folder/portals
/usr/libexec/xdg-desktop-portal-gnome -r > "$folder/portal-gnome.log" 2>&1 &
children+=($!)
waitFor 100 named org.freedesktop.impl.portal.desktop.gnome || fail "the GNOME portal did not start"
/usr/libexec/xdg-desktop-portal -r > "$folder/portal.log" 2>&1 &
children+=($!)
waitFor 100 named org.freedesktop.portal.Desktop || fail "the desktop portal did not start"
waitFor 100 named org.freedesktop.impl.portal.PermissionStore || fail "no permission store"

# The grant a first, clicked session would leave: the virtual monitor, for
# programs outside a sandbox (no application id), under a UUID token.
token=$(cat /proc/sys/kernel/random/uuid)
now=$(($(date +%s%N) / 1000))
store=(--session --dest org.freedesktop.impl.portal.PermissionStore
  --object-path /org/freedesktop/impl/portal/PermissionStore)
gdbus call "${store[@]}" --method org.freedesktop.impl.portal.PermissionStore.SetPermission \
  screencast true "$token" '' "['yes']" > /dev/null || fail "the permission store refused the grant"
gdbus call "${store[@]}" --method org.freedesktop.impl.portal.PermissionStore.SetValue screencast true \
  "$token" "<('GNOME', uint32 1, <(int64 $now, int64 $now, [(uint32 0, uint32 1, <'MetaVendor:MetaVirtualMonitor:0x00'>)])>)>" \
  > /dev/null || fail "the permission store refused the monitor"
export PELORIN_TEST_RESTORE_TOKEN=$token

QT_QPA_PLATFORM=wayland "$window" $placement > "$folder/window.log" 2>&1 &
children+=($!)
export PELORIN_TEST_WINDOW_PID=$!
waitFor 100 grep -q drawn "$folder/window.log" || fail "the test window did not appear"

"$@"
