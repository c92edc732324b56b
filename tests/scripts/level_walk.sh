#!/usr/bin/env bash
# A fresh player runs right and fights: from the logo into level 101, through the portal
# into its second section and on to the win. Two runs with the same seed and script end with
# the same state hash.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The tutorial is done: its steps would pause the level (the tutorial's own run is guide_first_play).
mkdir -p "$work/data1" && printf '{"guide_begin":true,"guide_list":""}' > "$work/data1/settings.json"
mkdir -p "$work/data2" && printf '{"guide_begin":true,"guide_list":""}' > "$work/data2/settings.json"
# Fight from the start of the level (tests/scripts/lib/fight): a walk alone no longer wins,
# as the arenas hold the way until their waves are dead.
. "${QUOREL_SOURCE:?}/tests/scripts/lib/fight"
fight 280 3310 > "$work/walk.txt"

for run in 1 2; do
  "$bin/quorel" --headless --frames 3410 --script "$work/walk.txt" --data-dir "$work/data$run" --seed 5 \
    --window 1136x640 --screenshot 610:"$work/level$run.png" --trace "$work/trace$run.jsonl" 2> "$work/err$run.txt"
done
test -s "$work/level1.png" || { echo "no level screenshot"; exit 1; }

python3 - "$work/trace1.jsonl" "$work/trace2.jsonl" <<'PY'
import json, sys
def events(path):
    return [json.loads(l) for l in open(path)]
one, two = events(sys.argv[1]), events(sys.argv[2])
scenes = [e["name"] for e in one if e["event"] == "scene"]
assert scenes[:3] == ["CUIQuorelLogoScene", "CLoadRessLayer", "CGameScene"], scenes
assert "CTinyScene" in scenes, scenes
starts = [(e["level"], e["section"]) for e in one if e["event"] == "level_start"]
assert starts == [(101, 1), (101, 2)], starts
ends = [e for e in one if e["event"] == "level_end"]
# The monsters on the way cost the fighter some health: a star less.
assert len(ends) == 1 and ends[0]["win"] and 1 <= ends[0]["stars"] <= 3, ends
saves = [e for e in one if e["event"] == "request" and e["type"] == 1]
assert len(saves) == 1 and saves[0]["body"]["n_scene_id"] == 101, saves
ends2 = [e for e in two if e["event"] == "level_end"]
assert ends2 and ends2[0]["hash"] == ends[0]["hash"], (ends, ends2)
assert ends2[0]["frame"] == ends[0]["frame"], (ends, ends2)
PY
echo ok
