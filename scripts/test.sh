#!/usr/bin/env bash
# Sets everything up, builds, and runs every test headless.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
cd "$build"
export QT_QPA_PLATFORM=offscreen
# The tests check the program's Chinese texts: they run in Chinese.
export PELORIN_GIF_LANGUAGE=zh
# Tests that need a real X server get one from xvfb-run. The longest test
# takes under 80 s on two busy cores: a hung one fails after 300 s.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(nproc)" --timeout 300
# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, in a
# build folder of its own (about 23 minutes on two cores, build included).
# PELORIN_SANITIZERS=0 leaves it out of a quick local run.
if [ "${PELORIN_SANITIZERS:-1}" != 0 ]; then
  "$root/scripts/test_sanitizers.sh"
fi
