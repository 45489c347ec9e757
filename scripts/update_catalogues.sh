#!/bin/sh
# Brings po/*.po up to the marked texts of src/: new texts come in with an
# empty translation (to be written), texts gone from the code are dropped.
# Then scripts/check_catalogue.py says what is still missing.
cd "$(dirname "$0")/.." || exit 1
template=$(mktemp --suffix=.pot) || exit 1
trap 'rm -f "$template"' EXIT
scripts/catalogue_template.sh "$template"
for po in po/*.po; do
  msgmerge --quiet --update --backup=none --no-fuzzy-matching --no-wrap --sort-by-file "$po" "$template" &&
    msgattrib --no-obsolete --no-wrap --sort-by-file --output-file="$po" "$po" || exit 1
done
