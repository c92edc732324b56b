#!/usr/bin/env bash
# On a desktop the tutorial is followed with the keys too: a key that presses the control a
# step points at completes the step as a touch on its hole does, and does what the control
# does (Right runs on; Q opens the weapon panel).
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data"
printf '300 key Right down\n420 key Q down\n425 key Q up\n480 key Q down\n485 key Q up\n' > "$work/keys.txt"
"$bin/quorel" --headless --frames 700 --seed 3 --script "$work/keys.txt" --trace "$work/t.jsonl" \
  --data-dir "$work/data" 2> "$work/err.txt" || { cat "$work/err.txt"; exit 1; }
python3 - "$work/t.jsonl" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
steps = [(e["step"], e["phase"]) for e in events if e["event"] == "guide"]
assert steps[:4] == [("guide_move", "shown"), ("guide_move", "done"), ("guide_gun", "shown"),
                     ("guide_gun", "done")], steps
done = next(e["frame"] for e in events if e["event"] == "guide" and e["step"] == "guide_gun" and e["phase"] == "done")
opened = [e["frame"] for e in events if e["event"] == "dialog" and e.get("name") == "huanwuqi" and e.get("open") == 1]
assert opened and opened[0] >= done, (done, opened)
PY
echo ok
