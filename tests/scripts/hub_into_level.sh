#!/usr/bin/env bash
# What the hub changes is what the next level plays with, by touches: a player past the
# first level buys a medical kit, plays level 101 from its map button, wins it and finds
# the kit still in the store; back in the hub, PLAY starts the next level to play. A
# shorter run at 1920 x 1080 presses PLAY at once. Screenshots of the map are kept in
# build*/hub-shots/ for looking at.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
. "$(dirname "$0")/players.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shots="$bin/hub-shots"
mkdir -p "$shots"
data="$work/data"
past_first_level "$data" rich

# Design units on a 1136 x 640 screen: the hub's 960 x 640 layout starts at x = 88.
. "${QUOREL_SOURCE:?}/tests/scripts/lib/fight"
{
  tap 520 568 250   # title: start
  tap 640 394 598   # hub: weapons
  tap 720 598 534   # tab: items (the medical kit is selected)
  tap 760 708 264   # buy one
  tap 820 968 534   # back to the map
  tap 900 238 250   # level 101
  fight 950 3650    # level 101 (tests/scripts/lib/fight)
  tap 3800 698 150  # victory: go on
  tap 4000 908 130  # hub: PLAY
} > "$work/touch.txt"
run="$work/run"
cp -r "$data" "$run"
"$bin/quorel" --headless --frames 4300 --data-dir "$run" --seed 7 --window 1136x640 \
  --screenshot 880:"$shots/map-bought-1136x640.png" --screenshot 3990:"$shots/map-won-1136x640.png" \
  --script "$work/touch.txt" --trace "$work/trace.jsonl" 2> "$work/err.txt" || { cat "$work/err.txt"; exit 1; }
python3 - "$work/trace.jsonl" "$run/serverdata.db" <<'PY'
import json, sqlite3, sys
events = [json.loads(l) for l in open(sys.argv[1])]
problems = [e for e in events if e["event"] == "problem"]
assert not problems, problems
requests = [e for e in events if e["event"] == "request"]
assert [r["type"] for r in requests] == [0, 4, 1], [r["type"] for r in requests]
replies = {e["type"]: e["body"] for e in events if e["event"] == "reply"}
assert replies[4]["b_result"] and replies[4]["n_bullet_num"] == 4, replies[4]
ends = [e for e in events if e["event"] == "level_end"]
assert len(ends) == 1 and ends[0]["win"], ends
save = requests[2]["body"]
kits = [i["n_num"] for i in save["v_item_data"] if i["n_item_id"] == 1]
assert kits == [4], ("the won level stores the bought kit", save["v_item_data"])
db = sqlite3.connect(sys.argv[2])
assert db.execute("select num from qr_item where csv_id=1").fetchone() == (4,)
assert db.execute("select scene_id from qr_user").fetchone() == (102,)
# PLAY, with no level pressed in this hub, starts the one the marker stands on.
starts = [(e["level"], e["section"]) for e in events if e["event"] == "level_start"]
assert starts[:1] == [(101, 1)] and starts[-1] == (102, 1), starts
scenes = [e["name"] for e in events if e["event"] == "scene"]
assert scenes[-3:] == ["CUIInteractiveScene", "CLoadRessLayer", "CGameScene"], scenes
PY

# PLAY at once, on a wide screen.
{
  tap 520 568 250   # title: start
  tap 640 908 130   # hub: PLAY
} > "$work/play.txt"
cp -r "$data" "$work/wide"
"$bin/quorel" --headless --frames 900 --data-dir "$work/wide" --seed 7 --window 1920x1080 \
  --screenshot 630:"$shots/map-play-1920x1080.png" \
  --script "$work/play.txt" --trace "$work/wide.jsonl" 2> "$work/err.txt" || { cat "$work/err.txt"; exit 1; }
python3 - "$work/wide.jsonl" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
starts = [(e["level"], e["section"]) for e in events if e["event"] == "level_start"]
assert starts == [(102, 1)], starts
PY
echo ok
