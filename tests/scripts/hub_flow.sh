#!/usr/bin/env bash
# A player who has cleared the first level goes from the title to the hub, unlocks a gun,
# fits it, buys it ammunition and upgrades it, all by touches; a second run with the same
# data folder finds the gun as it was left: in the login reply, on the weapons panel (drawn
# as it was before the game closed), and in the next level, where the weapon switcher offers
# it with the rounds bought. Screenshots of the map, the weapons panel, the shop and the
# switcher are kept in build*/hub-shots/ for looking at.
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
{
  tap 520 568 250   # title: start
  tap 640 394 598   # hub: weapons
  tap 720 318 534   # tab: guns
  tap 750 271 361   # second row: weapon 202
  tap 780 898 250   # unlock
  tap 820 648 205   # fit
  tap 860 918 296   # ammunition
  tap 900 868 205   # upgrade dialog
  tap 930 438 192   # one level up
  tap 1020 754 598  # shop
} > "$work/touch.txt"
for size in 1136x640 1920x1080; do
  rm -f "$work/trace.jsonl"
  cp -r "$data" "$work/run-$size"
  "$bin/quorel" --headless --frames 1080 --data-dir "$work/run-$size" --seed 1 --window "$size" \
    --screenshot 630:"$shots/map-$size.png" --screenshot 1000:"$shots/weapons-$size.png" \
    --screenshot 1070:"$shots/shop-$size.png" --script "$work/touch.txt" --trace "$work/trace-$size.jsonl"
done
python3 - "$work/trace-1136x640.jsonl" "$work/run-1136x640/serverdata.db" <<'PY'
import json, sqlite3, sys
events = [json.loads(l) for l in open(sys.argv[1])]
scenes = [e["name"] for e in events if e["event"] == "scene"]
assert scenes[:3] == ["CUIQuorelLogoScene", "CUIStartgameScene", "CUIInteractiveScene"], scenes
requests = [e["type"] for e in events if e["event"] == "request"]
assert requests[1:] == [3, 5, 4, 6], requests
db = sqlite3.connect(sys.argv[2])
row = db.execute("select slotNo, level, bullet_num from qr_equip where csv_id=202").fetchone()
assert row == (2, 2, 400), row
money = db.execute("select money from qr_user").fetchone()[0]
assert money == 21020 - 3000 - 80 - 300, money  # unlock, one magazine pack, level 2
PY

# The second run: the login reply brings the gun back as it was left; the panel shows it so;
# then PLAY, and in level 102 the switcher's second place (Q, then 2) and a burst of fire.
printf '' > "$work/touch2.txt"
{
  tap 520 568 250; tap 640 394 598; tap 720 318 534; tap 750 271 361
  tap 800 968 534   # back to the map
  tap 850 908 130   # PLAY
  printf '1000 key Q down\n1003 key Q up\n1030 key 2 down\n1033 key 2 up\n1080 key J down\n1200 key J up\n'
} > "$work/touch2.txt"
"$bin/quorel" --headless --frames 1260 --data-dir "$work/run-1136x640" --seed 1 --window 1136x640 \
  --screenshot 790:"$shots/weapons-again.png" --screenshot 1020:"$shots/switcher-again.png" \
  --script "$work/touch2.txt" --trace "$work/trace2.jsonl"
python3 - "$work/trace2.jsonl" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
login = [e for e in events if e["event"] == "reply" or ("body" in e and "v_equip_data" in e.get("body", {}))]
equips = [w for e in login for w in e["body"].get("v_equip_data", [])]
gun = [w for w in equips if w["n_csv_id"] == 202]
assert gun and gun[0]["n_slot_no"] == 2 and gun[0]["n_level"] == 2 and gun[0]["n_bullet_num"] == 400, equips
# The switcher's second place is the gun, with the 400 rounds: a magazine of 100 and 300 more.
picked = [e for e in events if e["event"] == "button" and e.get("name") == "weapon"]
assert [e["weapon"] for e in picked] == [202], picked
ammo = [e["label"] for e in events if e["event"] == "ammo" and e["frame"] >= picked[0]["frame"]]
assert ammo[:3] == ["100/300", "99/300", "98/300"], ammo[:5]
PY
# The panel after the restart is drawn as it was before the game closed.
"$bin/quorel-tool" picture shrink "$shots/weapons-1136x640.png" "$work/weapons-small.png"
"$bin/quorel-tool" picture compare "$shots/weapons-again.png" "$work/weapons-small.png" \
  --sheet "$shots/weapons-again.compare.png" || { echo "the weapons panel is not as it was left"; exit 1; }
echo ok
