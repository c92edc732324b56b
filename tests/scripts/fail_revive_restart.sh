#!/usr/bin/env bash
# A new player's level 101 by keys and touches: the hero runs into the first pit, the failure
# dialog names the fall and nothing is asked of the store; REVIVE brings the hero back drawn
# and whole, it fights on through the portal and the arenas to the level's kills and wins;
# the victory dialog shows the stars the store then holds, with the coins. The dialog's
# REPLAY restarts the level: its first section again, under a fresh HUD that shows the
# clock, the kills and the coins at their start as on the first attempt, while the store
# keeps the win.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "${QUOREL_SOURCE:?}/tests/scripts/lib/journey.sh"
. "${QUOREL_SOURCE:?}/tests/scripts/lib/fight"
# Design units on the 1136 x 640 design: the failure dialog's REVIVE, the victory's REPLAY.
{
  echo "281 key Right down"
  tap 995 568 270
  # After the revival, a fight through the level's arenas to its kills (lib/fight).
  fight 1009 2951
  tap 3081 438 150
} > "$work/play.txt"
fresh_data "$work/a"
play --frames 3400 --seed 5 --data-dir "$work/a" --script "$work/play.txt" --trace "$work/a.jsonl"

# When the attempts began, for the screenshots of the same run played again.
frames=$(check "$work/a.jsonl" "$work/a/serverdata.db" <<'PY'
import sys
from journey import Trace, Store
t, store = Trace(sys.argv[1]), Store(sys.argv[2])
died = t.of("hero_died")
assert len(died) == 1, died
fell = died[0]["frame"]
fail = t.first("dialog", name="fuhuo")
assert fail["frame"] == fell and fail["cause"] == "fall", (fail, fell)
ends = t.of("level_end")
assert [(e["win"], e.get("cause")) for e in ends] == [(False, "fall"), (True, None)], ends
# A failure asks nothing of the store.
assert not [e for e in t.of("request") if fell <= e["frame"] < ends[1]["frame"]], "a request at the failure"
# Revived: drawn again, with full health, and played on to the portal.
starts = t.of("level_start")
portal = t.first("scene", name="CTinyScene")["frame"]
revived = [e for e in t.of("hero") if fell < e["frame"] < portal and not e["paused"]]
assert len(revived) > 10 and all(e["visible"] for e in revived), revived[:3]
assert revived[0]["hp"] == 550 and revived[0]["frame"] < fell + 60, revived[0]
assert [(e["level"], e["section"]) for e in starts] == [(101, 1), (101, 2), (101, 1)], starts
assert starts[0]["frame"] < fell < starts[1]["frame"] < ends[1]["frame"] < starts[2]["frame"], "the order of it all"
kills = t.of("kill")
assert [k["kills"] for k in kills if k["frame"] < ends[1]["frame"]] == list(range(1, 11)), kills
win = ends[1]
victory = t.first("dialog", name="victory")
assert victory["stars"] == win["stars"] >= 1, (victory, win)
saves = t.requests(1)
assert len(saves) == 1 and saves[0]["n_scene_id"] == 101 and saves[0]["n_star_num"] == win["stars"], saves
reply = t.replies(1)[0]
assert reply["b_result"] and reply["n_scene_id"] == 102, reply
# The restart: loading, the first section, nothing more asked of the store; it keeps the win.
assert t.scenes(after=victory["frame"])[:2] == ["CLoadRessLayer", "CGameScene"], t.scenes()
assert not [k for k in kills if k["frame"] > starts[2]["frame"]] or \
    [k for k in kills if k["frame"] > starts[2]["frame"]][0]["kills"] == 1, "the kills count from nothing again"
assert store.one("select star_num from qr_star where scene_id=101") == (win["stars"],)
assert store.one("select scene_id, money from qr_user") == (102, reply["n_money"]), store.one("select * from qr_user")
login = t.replies(0)[0]
assert reply["n_money"] == login["n_money"] + saves[0]["n_money"] > login["n_money"], (login, saves, reply)
print(starts[0]["frame"] + 30, starts[2]["frame"] + 30, victory["frame"] + 60)
PY
)
read -r first again won <<< "$frames"

# The same run again, with screenshots: 30 frames into the first attempt, into the restart,
# and of the victory dialog.
fresh_data "$work/b"
play --frames 3400 --seed 5 --data-dir "$work/b" --script "$work/play.txt" --trace "$work/b.jsonl" \
  --screenshot "$first:$work/first.png" --screenshot "$again:$work/again.png" --screenshot "$won:$work/won.png"
check "$work/a.jsonl" "$work/b.jsonl" <<'PY'
import sys
from journey import Trace
a, b = ([e for e in Trace(p).events if e["event"] != "render"] for p in sys.argv[1:])
assert a == b, "the run played again is another game"
PY
# The clock and the kills (top right) and the coins (top left) as a fresh HUD shows them;
# at the victory they showed what the attempt had gathered.
for box in "900,20,236,80:the clock and the kills" "40,68,110,34:the coin counter"; do
  same_part "$work/first.png" "$work/again.png" "${box%%:*}" "${box#*:}"
  unlike_part "$work/won.png" "$work/again.png" "${box%%:*}" "${box#*:}"
done
echo ok
