"""A small reader of .po files: entries with their msgid, msgstr (as written,
escapes kept), flags, references and line number."""
import re


def _string(lines):
    return ''.join(re.match(r'\s*"(.*)"\s*$', l).group(1) for l in lines)


def entries(path):
    result, current, field = [], None, None
    for number, line in enumerate(open(path, encoding='utf-8'), 1):
        line = line.rstrip('\n')
        if not line.strip():
            current, field = None, None
            continue
        if current is None:
            current = {'line': number, 'flags': [], 'refs': [], 'msgid': [], 'msgstr': [], 'obsolete': False}
            result.append(current)
        if line.startswith('#~'):
            current['obsolete'] = True
        elif line.startswith('#,'):
            current['flags'] += [f.strip() for f in line[2:].split(',')]
        elif line.startswith('#:'):
            current['refs'] += line[2:].split()
        elif line.startswith('#'):
            continue
        elif line.startswith('msgid '):
            field = 'msgid'
            current['line'] = number
            current[field].append(line[6:])
        elif line.startswith('msgstr '):
            field = 'msgstr'
            current[field].append(line[7:])
        elif line.startswith('"') and field:
            current[field].append(line)
    for entry in result:
        entry['msgid'] = _string(entry['msgid'])
        entry['msgstr'] = _string(entry['msgstr'])
    return [e for e in result if e['msgid'] or e['msgstr']]
