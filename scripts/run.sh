#!/usr/bin/env bash
# Sets everything up, builds, and starts the program: the window pelorin-gif.
# Without a display it says so and names the command-line tool, which
# `scripts/run.sh --cli ARGS...` runs instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" >/dev/null
build=${BUILD_DIR:-$root/build}
if [ "${1:-}" = "--cli" ]; then
  shift
  exec "$build/src/cli/pelorin-gif-cli" "$@"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "pelorin-gif needs a display (DISPLAY is not set), so the window cannot open here." >&2
  echo "Use the command-line tool instead: $build/src/cli/pelorin-gif-cli --help" >&2
  echo "(or: scripts/run.sh --cli --help)" >&2
  exit 1
fi
exec "$build/src/pelorin-gif" "$@"
