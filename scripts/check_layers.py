#!/usr/bin/env python3
"""Holds the includes of src/ to the layer order written in src/README.md.

Every folder under src/ has one line in that order; a file may include
headers of its own folder and of folders on earlier lines, never of a later
one. Prints each include that points up (and each folder missing from the
order) and exits 1 when there is any.
"""
import pathlib
import re
import sys

src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent / "src")
order_file = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else src / "README.md"

# The order: lines such as "3. `image` (common, platform): ..." in the README.
layers = {}
for line in order_file.read_text(encoding="utf-8").splitlines():
    match = re.match(r"\s*(\d+)\.\s+`([a-z_]+)/?`", line)
    if match:
        layers[match.group(2)] = int(match.group(1))
if not layers:
    sys.exit(f"{order_file}: no layer order found")

include = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.MULTILINE)
folders = sorted(p.name for p in src.iterdir() if p.is_dir())
problems = []
for folder in folders:
    if folder not in layers and any((src / folder).rglob("*.[ch]*")):
        problems.append(f"{src.name}/{folder}/ is not in the layer order of {order_file.name}")
upward = 0
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp", ".inc") or not path.is_file():
        continue
    folder = path.relative_to(src).parts[0]
    if folder not in layers:
        continue
    for target in include.findall(path.read_text(encoding="utf-8", errors="replace")):
        if target in layers and layers[target] > layers[folder]:
            upward += 1
            problems.append(f"{path.relative_to(src.parent)} includes {target}/, a higher layer than {folder}/")

for problem in problems:
    print(problem)
print(f"{upward} includes point to a higher layer")
sys.exit(1 if problems else 0)
