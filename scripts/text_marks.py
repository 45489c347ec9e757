"""Which CJK literal groups of a C++ source are marked for the catalogue, and
which are data texts kept on purpose (po/data_texts.txt)."""
import os
import re

from cpp_literals import CJK, groups, joined, line_of

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MARKS = re.compile(r'(?:\btx|\bN_)\s*\(\s*$')
QT_LITERAL = re.compile(r'QStringLiteral\s*\(\s*$')


def data_texts():
    path = os.path.join(ROOT, 'po', 'data_texts.txt')
    texts = set()
    for line in open(path, encoding='utf-8'):
        line = line.rstrip('\n')
        if line and not line.startswith('#'):
            texts.add(line.encode().decode('unicode_escape').encode('latin-1').decode('utf-8'))
    return texts


def cjk_groups(text):
    """(start, end, line, joined text, marked) of every group holding CJK."""
    for start, end, bodies in groups(text):
        value = joined(bodies)
        if CJK.search(value):
            marked = bool(MARKS.search(text[max(0, start - 20):start]))
            yield start, end, line_of(text, start), value, marked


def source_files(folder):
    for root, _, files in os.walk(folder):
        for name in sorted(files):
            if name.endswith(('.cpp', '.h', '.inc')):
                yield os.path.join(root, name)
