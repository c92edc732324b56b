#!/usr/bin/env bash
# The key screens drawn as they were: the title, the hub's map, its weapons panel, the HUD in
# level 101 and the victory dialog, at 1136 x 640 and 1920 x 1080, each held against a
# committed reference picture (stored shrunk, compared shrunk, within a tolerance). The
# screenshots are kept in build*/key-screens/; a mismatch leaves NAME.compare.png beside its
# screenshot (the reference, the screenshot, their difference) and names both.
#
# After a change to the drawing made on purpose, take the references anew and look at them
# before committing:  QUOREL_RETAKE_PICTURES=1 ctest -R script.key_screens
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "${QUOREL_SOURCE:?}/tests/scripts/lib/journey.sh"
shots="$bin/key-screens"
mkdir -p "$shots"
rm -f "$shots"/*.png

# The hub from the title, then its weapons panel (its first tab, the blade selected).
{ tap 520 568 250; tap 640 394 598; } > "$work/hub.txt"
# Level 101 before the hero moves, then won by a fight through its arenas (lib/fight).
. "${QUOREL_SOURCE:?}/tests/scripts/lib/fight"
fight 311 2791 > "$work/level.txt"

failed=""
for size in 1136x640 1920x1080; do
  # Compared at about 300 pixels across.
  scale=4
  [ "$size" = 1920x1080 ] && scale=6
  returning_data "$work/hub-$size"
  play --frames 790 --seed 3 --window "$size" --data-dir "$work/hub-$size" --script "$work/hub.txt" \
    --trace "$work/hub-$size.jsonl" --screenshot 500:"$shots/title-$size.png" \
    --screenshot 630:"$shots/map-$size.png" --screenshot 790:"$shots/weapons-$size.png"
  fresh_data "$work/level-$size"
  play --frames 2940 --seed 7 --window "$size" --data-dir "$work/level-$size" --script "$work/level.txt" \
    --trace "$work/level-$size.jsonl" --screenshot 300:"$shots/hud-$size.png" \
    --screenshot 2940:"$shots/victory-$size.png"
  # Each screenshot shows the screen it is named after.
  check "$work/hub-$size.jsonl" "$work/level-$size.jsonl" <<'PY'
import sys
from journey import Trace
hub, level = Trace(sys.argv[1]), Trace(sys.argv[2])
at = lambda trace, frame: [e["name"] for e in trace.of("scene") if e["frame"] < frame][-1]
assert at(hub, 500) == "CUIStartgameScene" and at(hub, 630) == "CUIInteractiveScene", hub.scenes()
assert hub.first("scene", name="CUIInteractiveScene")["frame"] < 600, "the map has settled by its screenshot"
assert at(level, 300) == "CGameScene" and level.starts()[0] == (101, 1), level.scenes()
kills = level.of("kill")
assert level.first("level_start")["frame"] < 290 and (not kills or kills[0]["frame"] > 300), \
    "the HUD's counters are at their start"
victory = level.first("dialog", name="victory")
assert victory["frame"] < 2840, ("the victory dialog is up and settled by its screenshot", victory)
PY
  for screen in title map weapons hud victory; do
    like_reference "$screen-$size" "$shots/$screen-$size.png" "$scale" || failed="$failed $screen-$size"
  done
done
[ -z "$failed" ] || { echo "screens unlike their references:$failed (sheets in $shots)"; exit 1; }
echo ok
