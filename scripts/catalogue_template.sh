#!/bin/sh
# Writes the catalogue template of every marked text in src/ (tx and N_) to
# the file given, or to standard output.
cd "$(dirname "$0")/.." || exit 1
out=${1:--}
find src -name '*.cpp' -o -name '*.h' -o -name '*.inc' | LC_ALL=C sort |
  xgettext --language=C++ --from-code=UTF-8 --keyword= --keyword=tx --keyword=N_ \
    --add-location --sort-by-file --no-wrap --package-name=pelorin-gif \
    --files-from=- --output="$out" 2>&1 >/dev/null | grep -v -e 'warning: .*extension' -e 'escape sequence' >&2
exit 0
