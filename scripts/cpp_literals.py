"""String literals of a C++ source: each run of adjacent literals as one
group, with its offsets, its line, the code just before it and its text."""
import re

CJK = re.compile('[\u2e80-\u9fff\u3000-\u303f\uff00-\uffef\uac00-\ud7af]')


def unescape(body):
    return re.sub(r'\\(.)', lambda m: {'n': '\n', 't': '\t', 'r': '\r'}.get(m.group(1), m.group(1)), body)


def literals(text):
    """Yields (start, end, body) of every plain "..." literal outside comments."""
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            i = text.find('\n', i)
            i = n if i < 0 else i
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            i = n if j < 0 else j + 2
        elif c == 'R' and text.startswith('R"', i) and not (i and (text[i-1].isalnum() or text[i-1] == '_')):
            m = re.match(r'R"([^(]*)\(', text[i:])
            close = ')' + m.group(1) + '"'
            j = text.find(close, i)
            i = j + len(close)
        elif c == "'":
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == '\\' else 1
            i = j + 1
        elif c == '"':
            j = i + 1
            while j < n and text[j] != '"':
                j += 2 if text[j] == '\\' else 1
            yield i, j + 1, text[i + 1:j]
            i = j + 1
        else:
            i += 1


def groups(text):
    """Runs of literals separated only by white space (and comments): one text."""
    current = None
    for start, end, body in literals(text):
        if current and text[current[1]:start].strip() == '':
            current = (current[0], end, current[2] + [body])
            continue
        if current:
            yield current
        current = (start, end, [body])
    if current:
        yield current


def line_of(text, offset):
    return text.count('\n', 0, offset) + 1


def joined(bodies):
    return ''.join(unescape(b) for b in bodies)
