#!/usr/bin/env python3
"""Fails on any string literal in src/ that holds a CJK character and is
neither marked for the catalogue (tx(...) or N_(...)) nor a data text of
po/data_texts.txt; prints each as file:line: literal. Fix with
scripts/mark_texts.py FILE, or add a data text to po/data_texts.txt."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from text_marks import ROOT, cjk_groups, data_texts, source_files  # noqa: E402


def main():
    keep = data_texts()
    problems = 0
    for path in source_files(os.path.join(ROOT, 'src')):
        text = open(path, encoding='utf-8').read()
        for _, _, line, value, marked in cjk_groups(text):
            if not marked and value not in keep:
                print(f'{os.path.relpath(path, ROOT)}:{line}: {value!r}')
                problems += 1
    if problems:
        print(f'{problems} Chinese literal(s) neither marked nor data texts', file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
