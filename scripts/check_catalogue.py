#!/usr/bin/env python3
"""Holds the catalogues to the code: every text marked in src/ (tx, N_) has a
translation, in po/en.po for a Chinese identifier and in po/zh_CN.po for an
English one; no catalogue keeps a text the code no longer has; msgfmt --check
passes. Prints each problem as file:line: text and fails when there is one.
scripts/update_catalogues.sh brings new texts into the catalogues."""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cpp_literals import CJK  # noqa: E402
from po_file import entries  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CATALOGUES = {'en': lambda text: bool(CJK.search(text)), 'zh_CN': lambda text: not CJK.search(text)}


def template():
    with tempfile.NamedTemporaryFile(suffix='.pot', delete=False) as out:
        path = out.name
    try:
        subprocess.run([os.path.join(ROOT, 'scripts', 'catalogue_template.sh'), path], check=True,
                       stderr=subprocess.DEVNULL)
        return [e for e in entries(path) if e['msgid']]
    finally:
        os.unlink(path)


def translated(entry):
    return entry['msgstr'] != '' and 'fuzzy' not in entry['flags'] and not entry['obsolete']


def check(language, wanted, marked):
    po = os.path.join('po', language + '.po')
    if not os.path.exists(os.path.join(ROOT, po)):
        return [f'{po}:1: missing catalogue']
    problems = []
    held = {e['msgid']: e for e in entries(os.path.join(ROOT, po)) if e['msgid']}
    for entry in marked:
        if wanted(entry['msgid']) and not (entry['msgid'] in held and translated(held[entry['msgid']])):
            where = entry['refs'][0] if entry['refs'] else po
            problems.append(f'{where}: no text in {po}: "{entry["msgid"]}"')
    in_code = {e['msgid'] for e in marked}
    for msgid, entry in held.items():
        if msgid not in in_code and not entry['obsolete']:
            problems.append(f'{po}:{entry["line"]}: no longer in the code: "{msgid}"')
    result = subprocess.run(['msgfmt', '--check', '-o', os.devnull, po], cwd=ROOT,
                            capture_output=True, text=True)
    if result.returncode != 0:
        problems += [line for line in result.stderr.splitlines() if 'escape sequence' not in line]
    return problems


def main():
    marked = template()
    problems = []
    for language, wanted in CATALOGUES.items():
        problems += check(language, wanted, marked)
    for problem in problems:
        print(problem)
    print(f'{len(marked)} marked texts, {len(problems)} problem(s)', file=sys.stderr)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
