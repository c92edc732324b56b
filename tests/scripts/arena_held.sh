#!/usr/bin/env bash
# Level 101 fought through headless: its first section's locked arena closes as the hero
# walks in and holds the hero (and the view) between its walls until its last wave is dead,
# then lets it on to the portal. Screenshots of the arena held shut at 1136 x 640 and
# 1920 x 1080 are kept in build*/arena-shots/ for looking at.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shots="$bin/arena-shots"
mkdir -p "$shots"
. "${QUOREL_SOURCE:?}/tests/scripts/lib/fight"
fight 300 4000 > "$work/keys.txt"
for size in 1136x640 1920x1080; do
  mkdir -p "$work/$size"
  printf '{"guide_begin": true, "guide_list": ""}' > "$work/$size/settings.json"
  "$bin/quorel" --headless --frames 4000 --seed 3 --script "$work/keys.txt" --trace "$work/$size.jsonl" \
    --data-dir "$work/$size" --window "$size" 2> "$work/$size.err" || { cat "$work/$size.err"; exit 1; }
  # A second run takes the picture a second after the arena closed (the runs are the same).
  shut=$(python3 - "$work/$size.jsonl" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
arena = [e for e in events if e["event"] == "arena"]
assert [e["state"] for e in arena[:2]] == ["closed", "open"], arena
closed, opened = arena[0], arena[1]
left, right = closed["left"], closed["right"]
held = [e for e in events if e["event"] == "hero" and closed["frame"] < e["frame"] < opened["frame"]]
assert held, "the hero was traced while the arena was shut"
for e in held:
    assert left < e["x"] < right, ("the hero left the closed arena", e, left, right)
    # The view's middle stays between the walls (screen x of the hero vs its level x).
    view = e["x"] - e["sx"] + 568
    assert left <= view <= right, ("the view left the arena", e)
spawns = [e for e in events if e["event"] == "monster_spawn" and closed["frame"] <= e["frame"] < opened["frame"]]
kills = [e for e in events if e["event"] == "kill" and closed["frame"] <= e["frame"] <= opened["frame"]]
assert len(spawns) >= 4 and len(kills) >= len(spawns), (len(spawns), len(kills))
later = [e for e in events if e["event"] == "level_start" and e["frame"] > opened["frame"]]
assert later and later[0]["section"] == 2, ("on through the portal after the arena", later)
print(closed["frame"] + 60)
PY
)
  cp -r "$work/$size" "$work/$size-2" && rm -f "$work/$size-2/serverdata.db"*
  "$bin/quorel" --headless --frames $((shut + 1)) --seed 3 --script "$work/keys.txt" --data-dir "$work/$size-2" \
    --window "$size" --screenshot "$shut:$shots/arena-$size.png" 2> "$work/$size-2.err" || { cat "$work/$size-2.err"; exit 1; }
  test -s "$shots/arena-$size.png" || { echo "no screenshot at $size"; exit 1; }
done
echo ok
