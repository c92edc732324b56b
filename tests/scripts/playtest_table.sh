#!/usr/bin/env bash
# The playtest report run on some levels rewrites their rows of the table in
# docs/levels/README.md and keeps every other level's, in level order, with the text around
# the table as it was.
set -eu
src="${QUOREL_SOURCE:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$src/scripts/playtest" "$work/README.md" <<'PY'
import importlib.machinery, importlib.util, sys
loader = importlib.machinery.SourceFileLoader("playtest", sys.argv[1])
spec = importlib.util.spec_from_loader("playtest", loader)
playtest = importlib.util.module_from_spec(spec)
loader.exec_module(playtest)
path = sys.argv[2]
head = "| level | strategy | won |\n|---|---|---|\n"
old = ("# Levels\n\nBefore.\n\n<!-- playtest table: begin -->\nold note\n\n" + head +
       "| 101 Ruins | play | 1/3 |\n| 101 Ruins | rush | 0/3 |\n| 102 Yard | play | 2/3 |\n"
       "| 201 Ice | play | 3/3 |\n<!-- playtest table: end -->\n\nAfter.\n")
open(path, "w").write(old)
playtest.write_docs(head + "| 101 Ruins | play | 3/3 |\n| 101 Ruins | rush | 1/3 |\n| 105 Keep | play | 2/3 |\n",
                    [1, 2], [101, 105], path)
new = open(path).read()
rows = [l for l in new.splitlines() if l.startswith("| 1") or l.startswith("| 2")]
assert rows == ["| 101 Ruins | play | 3/3 |", "| 101 Ruins | rush | 1/3 |", "| 102 Yard | play | 2/3 |",
                "| 105 Keep | play | 2/3 |", "| 201 Ice | play | 3/3 |"], rows
assert new.startswith("# Levels\n\nBefore.\n\n<!-- playtest table: begin -->\n"), new
assert new.endswith("<!-- playtest table: end -->\n\nAfter.\n"), new
assert "(seeds 1, 2)" in new and "old note" not in new, new
assert new.count("| level | strategy |") == 1, new
PY
echo ok
