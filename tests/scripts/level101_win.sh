#!/usr/bin/env bash
# A player past the tutorial who runs right with the attack key held, hops, swings the
# blade and turns about now and then (tests/scripts/lib/fight) wins level 101 against its
# monsters, its locked arenas among them: the level ends as won and the store keeps the
# level's star record. Screenshots of the fight are kept in build*/monster-shots/.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shots="$bin/monster-shots"
mkdir -p "$shots"
data="$work/data"
mkdir -p "$data"
printf '{"guide_begin": true, "guide_list": ""}' > "$data/settings.json"
. "${QUOREL_SOURCE:?}/tests/scripts/lib/fight"
fight 300 14900 > "$work/script.txt"

"$bin/quorel" --headless --frames 15000 --seed 3 --script "$work/script.txt" --trace "$work/trace.jsonl" \
  --data-dir "$data" --window 1136x640 --screenshot 1000:"$shots/fight-1136x640.png" 2> "$work/err.txt" \
  || { cat "$work/err.txt"; exit 1; }

python3 - "$work/trace.jsonl" "$data/serverdata.db" <<'PY'
import json, sqlite3, sys
events = [json.loads(l) for l in open(sys.argv[1])]
spawns = [e for e in events if e["event"] == "monster_spawn"]
kills = [e for e in events if e["event"] == "kill"]
ends = [e for e in events if e["event"] == "level_end"]
assert len(ends) == 1, ends
assert ends[0]["win"], (ends, len(spawns), len(kills))
assert len(spawns) >= 6, "the level has its monsters: %d" % len(spawns)
db = sqlite3.connect(sys.argv[2])
row = db.execute("select star_num from qr_star where scene_id=101").fetchone()
assert row and 1 <= row[0] <= 3, row
print("won with %d stars, %d of %d monsters killed" % (row[0], len(kills), len(spawns)))
PY
echo ok
