#!/usr/bin/env bash
# Builds the Debian package of this build folder, installs it on the machine,
# runs the installed command-line tool and window program, removes the
# package again and checks that nothing of it is left. Needs root and dpkg;
# exits 77 (skipped) without them or when a pelorin-gif package is already
# installed, which this test must not replace.
set -euo pipefail
build=$1
if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null || ! command -v cpack >/dev/null; then
  echo "skipped: needs root, dpkg and cpack"; exit 77
fi
if dpkg-query -W -f='${Status}' pelorin-gif 2>/dev/null | grep -q "install ok"; then
  echo "skipped: a pelorin-gif package is installed already"; exit 77
fi
work=$(mktemp -d)
cleanup() {
  dpkg -r pelorin-gif >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/package/pelorin-gif_*.deb)
echo "package: $(basename "$deb") ($(du -h "$deb" | cut -f1))"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libmagickwand libavcodec libqt6widgets qt6-qpa-plugins fonts-wqy-zenhei; do
  case $depends in *"$needed"*) ;; *) echo "the package does not declare $needed"; exit 1 ;; esac
done
files=$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's#^\./#/#' | grep -v '/$')
for expected in /usr/bin/pelorin-gif /usr/bin/pelorin-gif-cli /usr/share/applications/pelorin-gif.desktop \
    /usr/share/icons/hicolor/scalable/apps/pelorin-gif.svg /usr/share/man/man1/pelorin-gif-cli.1 \
    /usr/share/bash-completion/completions/pelorin-gif-cli /usr/share/pelorin-gif/guide/index.html; do
  grep -qx "$expected" <<<"$files" || { echo "the package lacks $expected"; exit 1; }
done

dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
# Stripped programs: a few megabytes, not the tens of a build with symbols.
for program in /usr/bin/pelorin-gif /usr/bin/pelorin-gif-cli; do
  if file "$program" | grep -q "not stripped"; then echo "$program is not stripped"; exit 1; fi
done
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"
/usr/bin/pelorin-gif-cli --version
/usr/bin/pelorin-gif --version
convert -size 64x48 xc:red "$work/a.png"
convert -size 64x48 xc:blue "$work/b.png"
/usr/bin/pelorin-gif-cli gif -q -o "$work/out.gif" "$work/a.png" "$work/b.png"
[ "$(identify "$work/out.gif" | wc -l)" -eq 2 ] || { echo "the installed tool did not write the GIF"; exit 1; }
if [ -n "${DISPLAY:-}" ]; then
  QT_QPA_PLATFORM=xcb /usr/bin/pelorin-gif "$work/a.png" &
  pid=$!
  shown=""
  for _ in $(seq 1 100); do
    shown=$(xdotool search --all --pid "$pid" --onlyvisible --name Reravevodudedovod 2>/dev/null | head -1 || true)
    [ -n "$shown" ] && break
    sleep 0.2
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$shown" ] || { echo "the installed window program showed no window"; exit 1; }
fi

dpkg -r pelorin-gif >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; exit 1; }
left=""
for path in $files; do
  [ -e "$path" ] && left="$left $path"
done
[ -d /usr/share/pelorin-gif ] && left="$left /usr/share/pelorin-gif"
[ -z "$left" ] || { echo "left behind after removal:$left"; exit 1; }
echo "installed, ran and removed cleanly"
