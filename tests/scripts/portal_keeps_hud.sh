#!/usr/bin/env bash
# Through level 101's portal the HUD stays what it was: a new player runs right holding the
# key, fires a while, takes the launcher on the ledge, fights the arena before the portal with
# the blade, a bomb and the launcher (turning about with Left now and then, Right held all
# along), and passes the portal into the factory with rounds left in the launcher.
# Across the section change nothing is loaded anew and nothing is saved; on screen the health,
# the coins, the ammunition and the picked-up launcher on the weapon button are as they were
# before the fade; the kills count on from where they stood, and the key held since the
# first section still runs the hero in the second without being pressed again.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "${QUOREL_SOURCE:?}/tests/scripts/lib/journey.sh"
{
  echo "280 key Right down"
  echo "310 key J down"
  echo "600 key J up"
  for f in 340 430 510 570 650 730 810 910 1010 1110; do press "$f" Space 3; done
  # The arena: the blade, Left held a while now and then to face what comes from behind.
  for f in $(seq 950 12 1550); do press "$f" K 4; done
  for f in $(seq 1000 60 1500); do press "$f" Left 40; done
  echo "1000 key J down"
  echo "1300 key J up"
  press 1150 R 4
  press 1520 J 40
  # Back a few steps before the portal: the coins picked up on the way have reached the counter.
  press 1690 Left 60
  # Fire again in the second section, well after it starts.
  echo "2000 key J down"
} > "$work/play.txt"
fresh_data "$work/a"
play --frames 2100 --seed 5 --data-dir "$work/a" --script "$work/play.txt" --trace "$work/a.jsonl"

frames=$(check "$work/a.jsonl" <<'PY'
import sys
from journey import Trace
t = Trace(sys.argv[1])
starts = t.of("level_start")
assert [(e["level"], e["section"]) for e in starts] == [(101, 1), (101, 2)], starts
first, second = starts[0]["frame"], starts[1]["frame"]
fade = t.first("scene", name="CTinyScene")["frame"]
assert first < fade < second < 2000, (first, fade, second)
# A section change, not a new attempt: no loading screen, no saving, no end.
assert t.scenes(after=first) == ["CTinyScene", "CTinyScene", "CGameScene"], t.scenes()
assert not t.of("request", type=1) and not t.of("level_end"), "the portal saved or ended the level"
kills = t.of("kill")
before = [k for k in kills if k["frame"] < fade]
after = [k for k in kills if k["frame"] > second]
assert before and after, ("kills on both sides of the portal", kills)
assert after[0]["kills"] == before[-1]["kills"] + 1 and after[0]["target"] == before[-1]["target"], (before, after)
# The ammunition label goes on from the picked-up launcher's last rounds.
last_label = t.last("ammo", fade)["label"]
assert t.first("ammo", after=second - 1)["label"] == last_label, (last_label, t.of("ammo")[-5:])
assert last_label.endswith("/0"), ("the launcher was taken before the portal", last_label)
# The hero as it was, and running on: Right is held by the same HUD with no new key press.
heroes = [e for e in t.of("hero") if not e["paused"]]
one = [e for e in heroes if e["section"] == 1 and e["frame"] < fade][-1]
two = [e for e in heroes if e["section"] == 2 and e["frame"] < 2000]
# Not refilled by the new section (a soldier near its start may have hit it since).
assert two[0]["hp"] <= one["hp"] < 550, (one, two[0])
assert len(two) >= 2 and two[-1]["x"] > two[0]["x"] + 100, ("the held key runs the hero on", two)
moves = [e for e in t.of("button", name="move") if e["frame"] >= second]
assert moves and moves[0]["touch"] == "down" and moves[0]["frame"] <= second + 1, moves[:2]
print(first + 30, fade - 14, second + 15)
PY
)
read -r start before after <<< "$frames"

# The same run again with screenshots: early in the level, before the fade, after it.
fresh_data "$work/b"
play --frames 2100 --seed 5 --data-dir "$work/b" --script "$work/play.txt" --trace "$work/b.jsonl" \
  --screenshot "$start:$work/start.png" --screenshot "$before:$work/before.png" --screenshot "$after:$work/after.png"
check "$work/a.jsonl" "$work/b.jsonl" <<'PY'
import sys
from journey import Trace
a, b = ([e for e in Trace(p).events if e["event"] != "render"] for p in sys.argv[1:])
assert a == b, "the run played again is another game"
PY
# Health, coins and ammunition (top left) and the weapon button (top centre), on 1136 x 640:
# the same across the portal, and not what they showed at the start.
for box in "40,30,226,70:the health, coin and ammunition counters" "570,20,115,55:the weapon button"; do
  same_part "$work/before.png" "$work/after.png" "${box%%:*}" "${box#*:}"
  unlike_part "$work/start.png" "$work/after.png" "${box%%:*}" "${box#*:}"
done
echo ok
