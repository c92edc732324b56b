#!/usr/bin/env bash
# The player's guide in README.md shows only pictures that are there: each one it names under
# docs/guide/ exists, is a PNG of the size scripts/guide-shots takes, and is one the script
# writes, so that retaking them renews every picture the guide shows.
set -eu
src="${QUOREL_SOURCE:?}"
python3 - "$src" <<'PY'
import os, re, struct, sys
src = sys.argv[1]
readme = open(os.path.join(src, "README.md")).read()
shown = re.findall(r"!\[[^\]]*\]\((docs/guide/[^)]+)\)", readme)
assert len(shown) >= 6, ("the guide shows its pictures", shown)
script = open(os.path.join(src, "scripts", "guide-shots")).read()
taken = set(re.findall(r'\$out/([\w-]+\.png)', script))
for path in shown:
    full = os.path.join(src, path)
    assert os.path.isfile(full), ("README.md shows a picture that is not there", path)
    data = open(full, "rb").read(24)
    assert data[:8] == b"\x89PNG\r\n\x1a\n", (path, "not a PNG")
    assert struct.unpack(">II", data[16:24]) == (568, 320), (path, struct.unpack(">II", data[16:24]))
    assert os.path.basename(path) in taken, (path, "scripts/guide-shots does not take it", sorted(taken))
print("ok")
PY
