#!/usr/bin/env bash
# In level 101 the fire key shoots the fitted gun: the ammunition label counts down with
# the magazine while J is held and stops when it is let go; the skill key strikes.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The tutorial is done: its steps would pause the level (the tutorial's own run is guide_first_play).
mkdir -p "$work/fresh" && printf '{"guide_begin":true,"guide_list":""}' > "$work/fresh/settings.json"
cat > "$work/keys.txt" <<'KEYS'
300 key J down
420 key J up
440 key K down
445 key K up
KEYS
"$bin/quorel" --headless --frames 520 --data-dir "$work/fresh" --seed 3 --script "$work/keys.txt" \
  --trace "$work/t.jsonl" 2> "$work/err.txt"

python3 - "$work/t.jsonl" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
start = [e for e in events if e["event"] == "level_start"]
assert start and start[0]["level"] == 101, events[-3:]
ammo = [e for e in events if e["event"] == "ammo"]
assert ammo, "no ammunition label was written"
first = ammo[0]["label"]
loaded, reserve = map(int, first.split("/"))
shots = [e for e in ammo if e["frame"] >= 300]
assert len(shots) >= 5, shots
# One round a shot, the reserve untouched while the magazine lasts.
for k, e in enumerate(shots):
    r, s = map(int, e["label"].split("/"))
    assert (r, s) == (loaded - 1 - k, reserve), (k, e, first)
# Nothing is fired after the key is let go.
assert all(e["frame"] <= 421 for e in shots), shots[-1]
PY
echo ok
