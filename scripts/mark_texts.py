#!/usr/bin/env python3
"""Marks the unmarked Chinese texts of the given C++ files for the catalogue:
tx("...") inside a function body, N_("...") at namespace or class scope (a
table or a constant, to be looked up with tx() where it is shown), and
QStringLiteral("...") becomes QString::fromUtf8(tx("...")). Data texts
(po/data_texts.txt) are left alone. Prints every change as
file:line: tx|N_ text; review each N_ for a tx() where the text is shown.

    python3 scripts/mark_texts.py src/ui/main_window.cpp ...
"""
import re
import sys

from text_marks import QT_LITERAL, cjk_groups, data_texts

OPENS_BODY = re.compile(r'(\)|\bconst|\boverride|\bnoexcept|\bmutable|\belse|\bdo|\btry)\s*$')


def scopes(text):
    """For each offset of a '{', whether the block is code (a function body)."""
    stack, code_at = [], {}
    for m in re.finditer(r'[{}]', text):
        if m.group() == '{':
            inside = bool(stack) and stack[-1]
            code = inside or bool(OPENS_BODY.search(text[max(0, m.start() - 40):m.start()]))
            stack.append(code)
        elif stack:
            stack.pop()
        code_at[m.start()] = stack[-1] if stack else False
    return code_at


def in_code(code_at, offset):
    before = [o for o in code_at if o < offset]
    return code_at[max(before)] if before else False


def mark(path, keep):
    text = open(path, encoding='utf-8').read()
    code_at = scopes(text)
    edits = []
    for start, end, line, value, marked in cjk_groups(text):
        if marked or value in keep:
            continue
        qt = QT_LITERAL.search(text[max(0, start - 20):start])
        if qt:
            close = text.index(')', end)
            begin = start - (len(text[max(0, start - 20):start]) - qt.start())
            edits.append((begin, close + 1, 'QString::fromUtf8(tx(' + text[start:end] + '))'))
            kind = 'tx'
        else:
            kind = 'tx' if in_code(code_at, start) else 'N_'
            edits.append((start, end, kind + '(' + text[start:end] + ')'))
        print(f'{path}:{line}: {kind} {value!r}')
    for begin, finish, replacement in sorted(edits, reverse=True):
        text = text[:begin] + replacement + text[finish:]
    if edits:
        open(path, 'w', encoding='utf-8').write(text)


def main(paths):
    keep = data_texts()
    for path in paths:
        mark(path, keep)


if __name__ == '__main__':
    main(sys.argv[1:])
