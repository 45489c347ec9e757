#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer
# (float-cast-overflow too, which GCC leaves out of "undefined") into
# build-asan/ (or $ASAN_BUILD_DIR) and runs every test headless there. Any
# sanitizer report fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ASAN_BUILD_DIR:-$root/build-asan}
# GCC warns falsely about std::regex and std::function under ASan.
flags="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer -Wno-maybe-uninitialized"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build"
export QT_QPA_PLATFORM=offscreen
# Leaks of the libraries' own start-up state are not this suite's business;
# memory errors and undefined behaviour in our code are.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The crash handler's tests crash on purpose through a null pointer, which
# the sanitizer reports before the handler runs. The Debian package is the
# release build's, tested by the plain suite.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(nproc)" --timeout 900 \
  -E '^(CrashHandler[.]|DebianPackageInstallsRunsAndRemoves$)'
