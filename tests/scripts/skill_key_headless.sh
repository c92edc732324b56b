#!/usr/bin/env bash
# In level 101 the skill key strikes with the blade fitted in the skill slot: one strike
# a press, none while the key is only held, and the gun's magazine is left alone.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The tutorial is done: its steps would pause the level (the tutorial's own run is guide_first_play).
mkdir -p "$work/fresh" && printf '{"guide_begin":true,"guide_list":""}' > "$work/fresh/settings.json"
cat > "$work/keys.txt" <<'KEYS'
300 key K down
340 key K up
400 key K down
404 key K up
KEYS
"$bin/quorel" --headless --frames 480 --data-dir "$work/fresh" --seed 5 --script "$work/keys.txt" \
  --trace "$work/t.jsonl" 2> "$work/err.txt"

python3 - "$work/t.jsonl" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
start = [e for e in events if e["event"] == "level_start"]
assert start and start[0]["level"] == 101, events[-3:]
assert start[0]["frame"] < 300, start[0]
strikes = [e for e in events if e["event"] == "strike"]
assert len(strikes) == 2, strikes
for s, pressed in zip(strikes, (300, 400)):
    assert s["slot"] == 0 and s["anim"] == "attack_dao", s
    # The blow lands from the strike animation, within a second of the press.
    assert pressed <= s["frame"] < pressed + 60, (pressed, s)
ammo = [e for e in events if e["event"] == "ammo" and e["frame"] >= 300]
assert not ammo, "the blade spent the gun's rounds: %s" % ammo
assert not [e for e in events if e["event"] == "level_end"], "the level ended"
PY
echo ok
