#!/usr/bin/env bash
# A return home from a level: a player past level 101 starts level 102 from the hub's PLAY,
# fights a while, opens the pause dialog with Escape and takes HOME. The hub is back at once
# (no loading screen), looking as it did before the level, with the coins it showed then: the
# attempt's coins, kills and spent rounds are not kept, and the store was asked nothing. PLAY
# then starts level 102 anew, the rifle's magazine full again.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "${QUOREL_SOURCE:?}/tests/scripts/lib/journey.sh"
# Design units on the 1136 x 640 design: the title's START, the hub's PLAY, the pause dialog's HOME.
{
  tap 520 568 250
  tap 640 908 130
  echo "950 key Right down"
  echo "950 key J down"
  for f in $(seq 980 90 1400); do press "$f" Space 6; done
  press 1500 Escape 2
  echo "1540 key Right up"
  echo "1540 key J up"
  tap 1600 448 185
  tap 1800 908 130
} > "$work/play.txt"
# The screenshots are kept in build*/return-home/ for looking at.
shots="$bin/return-home"
mkdir -p "$shots"
returning_data "$work/data"
play --frames 1900 --seed 3 --data-dir "$work/data" --script "$work/play.txt" --trace "$work/trace.jsonl" \
  --screenshot 630:"$shots/map.png" --screenshot 700:"$shots/start.png" --screenshot 1495:"$shots/level.png" \
  --screenshot 1780:"$shots/home.png"
check "$work/trace.jsonl" "$work/data/serverdata.db" <<'PY'
import sys
from journey import Trace, Store
t, store = Trace(sys.argv[1]), Store(sys.argv[2])
login = t.replies(0)[0]
assert t.starts() == [(102, 1), (102, 1)], t.starts()
first, again = [e["frame"] for e in t.of("level_start")]
pause = t.first("dialog", name="shezhi1")
home = t.first("button", name="home")
assert home["selector"] == "doRehome" and first < pause["frame"] < home["frame"] < again, (pause, home)
assert [k for k in t.of("kill") if first < k["frame"] < pause["frame"]], "the attempt fought"
# Straight to the hub, which is up when its screenshot is taken; PLAY leads into the level again.
assert t.scenes(after=pause["frame"]) == ["CUIInteractiveScene", "CLoadRessLayer", "CGameScene"], t.scenes()
back = t.first("scene", after=pause["frame"])["frame"]
assert back < 1780 < t.first("scene", after=back)["frame"], "the hub is shown at frame 1780"
assert t.first("scene", name="CUIInteractiveScene")["frame"] < 600, "the map has settled by frame 630"
# Nothing saved: no request but the login, the store as it was.
assert [e["type"] for e in t.of("request")] == [0], [e["type"] for e in t.of("request")]
assert store.one("select money, scene_id from qr_user") == (login["n_money"], 102)
assert store.one("select star_num from qr_star where scene_id=102") is None
rifle = [w for w in login["v_equip_data"] if w["n_csv_id"] == 201][0]
assert store.one("select bullet_num from qr_equip where csv_id=201") == (rifle["n_bullet_num"],)
# The rounds fired in the attempt come back with the next: the same label at both starts.
labels = [t.first("ammo", after=f - 1)["label"] for f in (first, again)]
assert labels[0] == labels[1] and labels[0] != t.last("ammo", pause["frame"])["label"], (labels, t.of("ammo")[-3:])
PY
# The hub looks as it did (the map's marker may bob), its coin counter exactly; the level's
# own coin counter had counted the attempt's coins.
"$bin/quorel-tool" picture shrink "$shots/map.png" "$work/map-small.png"
"$bin/quorel-tool" picture compare "$shots/home.png" "$work/map-small.png" --sheet "$shots/home.compare.png" ||
  { echo "the hub is not as it was before the level"; exit 1; }
same_part "$shots/map.png" "$shots/home.png" 815,20,230,45 "the hub's coin and gem counters"
unlike_part "$shots/start.png" "$shots/level.png" 40,68,110,34 "the level's coin counter"
echo ok
