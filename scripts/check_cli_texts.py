#!/usr/bin/env python3
"""Fails on any English text of the command-line tool (src/cli) that is not
marked for the catalogue (tx(...) or N_(...)): a string literal that holds
two words side by side ("no input file"), a word between numbers ("0 or
1"), a label ("page: %s") or a unit ("%lld bytes"), once option names,
format directives, the tool's name, file names and identifiers are taken
out. Single words and lists of values ("white, black") are data the tool
reads and pass, and so do static_assert texts. Prints each as file:line:
literal. Texts that are data though they read like words go in KEPT."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cpp_literals import groups, joined, line_of  # noqa: E402
from text_marks import MARKS, ROOT, source_files  # noqa: E402

# Data that reads like words though it is none (none today).
KEPT = set()

# What is no word of a sentence (format directives have become numbers):
# the tool's name, options (--size, -o), paths and addresses, identifiers
# with _ or digits, upper-case placeholders (FILE, OUT.gif) and hyphenated
# names.
NOT_WORDS = re.compile(r'(?:pelorin-gif-cli(?: [\w-]+)?:'
                       r'|(?<![\w])--?[A-Za-z0-9][\w-]*(?:=\S*)?'
                       r'|\S*[/\\]\S*'
                       r'|\b(?=[\w.-]*[A-Za-z])[\w.-]*[_0-9][\w.-]*\b'
                       r'|\b[A-Z][A-Z0-9.]+\b'
                       r'|\b\w+(?:-\w+)+\b)')
FORMAT = re.compile(r'%[-+ #0-9.*$]*(?:hh|h|ll|l|z|j|t)?[diouxXeEfgGcsp]')
# Two words side by side, a word between numbers, a label ("page: %s") or a
# unit after a number ("%lld bytes").
SENTENCE = re.compile(r'\b[A-Za-z]{2,} +[A-Za-z]{2,}\b|\b\d+ +[A-Za-z]{2,} +\d'
                      r'|^\s*[A-Za-z]{2,}: |\b\d+ +[a-z]{2,}\s*$')


def is_sentence(value):
    return bool(SENTENCE.search(NOT_WORDS.sub('  ', FORMAT.sub('9', value))))


def unmarked_texts(folder):
    for path in source_files(folder):
        text = open(path, encoding='utf-8').read()
        for start, _, bodies in groups(text):
            value = joined(bodies)
            if value in KEPT or not is_sentence(value):
                continue
            before = text[max(0, start - 20):start]
            if MARKS.search(before) or before.rstrip().endswith('#include') or \
                    'static_assert' in text[max(0, start - 100):start]:
                continue
            yield os.path.relpath(path, ROOT), line_of(text, start), value


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'src', 'cli')
    problems = 0
    for path, line, value in unmarked_texts(folder):
        print(f'{path}:{line}: {value!r}')
        problems += 1
    if problems:
        print(f'{problems} English text(s) of the command-line tool not marked for the catalogue',
              file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
