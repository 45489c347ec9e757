#!/usr/bin/env bash
# Starts KDE's compositor headless (kwin_wayland --virtual, which holds KDE's
# key service, kglobalaccel) and the desktop portal with its KDE back end,
# all on a session bus of their own (dbus-run-session), then runs the given
# test command there. Exit status 77: the desktop could not start.
#   kde_stack.sh FOLDER -- COMMAND...
# /usr/bin/kwin_wayland carries a file capability (cap_sys_resource) that a
# container's bounding set may lack, so a copy without it is run. Its fake
# input is open to every client (KWIN_WAYLAND_NO_PERMISSION_CHECKS), so the
# command can press keys with kwin_fake_key.
set -u
folder=$1
if [ -z "${PELORIN_STACK_BUS:-}" ]; then
  export XDG_RUNTIME_DIR=$folder/runtime HOME=$folder/home XDG_CONFIG_HOME=$folder/config
  export XDG_DATA_HOME=$folder/data XDG_CACHE_HOME=$folder/cache
  mkdir -p "$XDG_RUNTIME_DIR" "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"
  chmod 700 "$XDG_RUNTIME_DIR"
  export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland PELORIN_STACK_BUS=1
  export KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 LIBGL_ALWAYS_SOFTWARE=1
  unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
  command -v dbus-run-session > /dev/null || { echo "stack: no dbus-run-session"; exit 77; }
  exec dbus-run-session -- "$0" "$@"
fi
shift 2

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

cp /usr/bin/kwin_wayland "$folder/kwin_wayland" || fail "no kwin_wayland to copy"
export WAYLAND_DISPLAY=wayland-0
"$folder/kwin_wayland" --virtual --width 1280 --height 720 --socket "$WAYLAND_DISPLAY" --no-lockscreen \
  > "$folder/kwin.log" 2>&1 &
children+=($!)
waitFor 150 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "kwin did not start"
waitFor 150 named org.kde.kglobalaccel || fail "kwin offers no key service"
export QT_QPA_PLATFORM=wayland
# A copy started by the bus must see the desktop too, or it aborts.
dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP QT_QPA_PLATFORM > /dev/null 2>&1

/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde > "$folder/portal-kde.log" 2>&1 &
children+=($!)
waitFor 150 named org.freedesktop.impl.portal.desktop.kde || fail "the KDE portal did not start"
/usr/libexec/xdg-desktop-portal > "$folder/portal.log" 2>&1 &
children+=($!)
waitFor 150 named org.freedesktop.portal.Desktop || fail "the desktop portal did not start"
unset QT_QPA_PLATFORM

"$@"
