#!/usr/bin/env bash
# Sets everything up, builds, and runs the program's main job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" >/dev/null
build=${BUILD_DIR:-$root/build}
exec "$build/src/cli/pelorin-gif-cli" "$@"
