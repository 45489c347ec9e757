#!/usr/bin/env bash
# Tools the comparison benchmark runs beside ours, and only it: not part of
# the build, the tests or CI. ImageMagick and ffmpeg come from scripts/setup.sh;
# gifski's command-line tool comes from the npm registry into bench/.tools.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
if ! command -v npm >/dev/null; then
  echo "npm is not installed: the gifski column stays empty" >&2
  exit 0
fi
npm install --silent --no-audit --no-fund --prefix "$root/bench/.tools" gifski
