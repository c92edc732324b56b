#!/usr/bin/env bash
# The whole loop in one headless run: a player past the tutorial who has not cleared the
# first level (a store seeded with coins) logs in and goes straight into level 101, wins it
# with keys, takes the victory dialog's "go on" back to the hub and, on its weapons panel,
# unlocks the flamer the win opened, fits it, buys it ammunition and upgrades it. A second
# run on the same data folder comes in through the title, finds the star record and the
# gun again, and replays level 101 from the map. Screenshots of the victory dialog and of
# the hub after the return are kept in build*/loop-shots/ for looking at.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
. "$(dirname "$0")/players.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shots="$bin/loop-shots"
mkdir -p "$shots"
data="$work/data"
mkdir -p "$data"
printf '{"ssid":4711,"guide_begin":true,"guide_list":""}' > "$data/settings.json"
printf '%s\n' '{"type":0,"body":{"n_ss_id":4711}}' \
  '{"type":2,"body":{"b_gem":false,"n_money":20000,"b_ret_val":true,"b_gift":false}}' \
  | "$bin/quorel-tool" serve --db "$data/serverdata.db" > "$work/serve.txt"
grep -q '"n_money":21000' "$work/serve.txt" || { echo "could not seed the store"; cat "$work/serve.txt"; exit 1; }

# Design units on a 1136 x 640 screen: the hub's 960 x 640 layout starts at x = 88, the
# 620 x 440 victory dialog is centred.
. "${QUOREL_SOURCE:?}/tests/scripts/lib/fight"
{
  # Level 101: fight to the win (tests/scripts/lib/fight).
  fight 300 2950
  tap 3100 698 150  # victory: go on
  tap 3300 394 598  # hub: weapons
  tap 3380 318 534  # tab: guns
  tap 3410 271 361  # second row: weapon 202
  tap 3440 898 250  # unlock
  tap 3480 648 205  # fit
  tap 3520 918 296  # ammunition
  tap 3560 868 205  # upgrade dialog
  tap 3590 438 192  # one level up
} > "$work/loop.txt"
win_shot=3000
hub_shot=3280
frames=3700

for size in 1136x640 1920x1080; do
  cp -r "$data" "$work/run-$size"
  "$bin/quorel" --headless --frames $frames --data-dir "$work/run-$size" --seed 7 --window "$size" \
    --screenshot $win_shot:"$shots/victory-$size.png" --screenshot $hub_shot:"$shots/hub-$size.png" \
    --screenshot $frames:"$shots/weapons-$size.png" \
    --script "$work/loop.txt" --trace "$work/trace-$size.jsonl" 2> "$work/err-$size.txt" ||
    { cat "$work/err-$size.txt"; exit 1; }
  for png in victory hub weapons; do
    test -s "$shots/$png-$size.png" || { echo "no $png screenshot at $size"; exit 1; }
  done
done

python3 - "$work" <<'PY'
import json, sqlite3, sys
work = sys.argv[1]

def check(size):
    events = [json.loads(l) for l in open("%s/trace-%s.jsonl" % (work, size))]
    problems = [e for e in events if e["event"] == "problem"]
    assert not problems, problems
    scenes = [e["name"] for e in events if e["event"] == "scene"]
    # Not yet past the first level: the login leads into it, the victory to the hub. The kill
    # target may be met in the first section or after the portal in the second.
    starts = [(e["level"], e["section"]) for e in events if e["event"] == "level_start"]
    assert starts in ([(101, 1)], [(101, 1), (101, 2)]), (size, starts)
    between = ["CTinyScene", "CTinyScene", "CGameScene"] if len(starts) == 2 else []
    assert scenes == ["CUIQuorelLogoScene", "CLoadRessLayer", "CGameScene"] + between + ["CUIInteractiveScene"], (
        size, scenes)
    ends = [e for e in events if e["event"] == "level_end"]
    assert len(ends) == 1 and ends[0]["win"], (size, ends)
    dialogs = [e for e in events if e["event"] == "dialog"]
    assert [d["name"] for d in dialogs] == ["victory"], (size, dialogs)
    assert dialogs[0]["stars"] == ends[0]["stars"], (size, dialogs, ends)
    hub = [e["frame"] for e in events if e["event"] == "scene" and e["name"] == "CUIInteractiveScene"][0]
    assert dialogs[0]["frame"] < 3000 < hub, (size, "the victory dialog is up for its screenshot", dialogs, hub)

    requests = [e for e in events if e["event"] == "request"]
    replies = [e for e in events if e["event"] == "reply"]
    # Login, SaveGInfo, then unlock, fit, ammunition, upgrade; every one answered and granted.
    assert [r["type"] for r in requests] == [0, 1, 3, 5, 4, 6], (size, [r["type"] for r in requests])
    assert [r["type"] for r in replies] == [0, 1, 3, 5, 4, 6], (size, [r["type"] for r in replies])
    refused = [r for r in replies if not r["body"]["b_result"]]
    assert not refused, (size, refused)
    return {r["type"]: r for r in requests}, {r["type"]: r["body"] for r in replies}, ends[0]

requests, replies, end = check("1136x640")
check("1920x1080")
assert requests[0]["frame"] < requests[1]["frame"]
save = requests[1]["body"]
assert save["n_scene_id"] == 101 and save["n_star_num"] == end["stars"], save
assert replies[1]["n_scene_id"] == 102, replies[1]
login_money = replies[0]["n_money"]
assert login_money == 21000, replies[0]
coins = save["n_money"]
assert replies[1]["n_money"] == login_money + coins, (login_money, coins, replies[1])
# Each purchase is paid from the balance the one before left: unlock, a magazine, level 2.
won = replies[1]["n_money"]
assert [replies[t]["b_Deposit"] for t in (3, 4, 6)] == [won - 3000, won - 3080, won - 3380], replies
assert (replies[3]["n_csv_id"], replies[3]["n_bullet_num"]) == (202, 300), replies[3]
assert (replies[5]["n_new_csvid"], replies[5]["n_new_slot_no"]) == (202, 2), replies[5]
assert replies[4]["n_bullet_num"] == 400 and replies[6]["n_level"] == 2, (replies[4], replies[6])

db = sqlite3.connect("%s/run-1136x640/serverdata.db" % work)
stars = db.execute("select star_num from qr_star where scene_id=101").fetchone()
assert stars == (end["stars"],), stars
assert db.execute("select scene_id from qr_user").fetchone() == (102,)
gun = db.execute("select slotNo, level, bullet_num from qr_equip where csv_id=202").fetchone()
# Fitted into the first empty slot; three magazines of 100 with the unlock, one bought.
assert gun == (2, 2, 400), gun
money = db.execute("select money from qr_user").fetchone()[0]
assert money == login_money + coins - 3000 - 80 - 300, (money, coins)  # unlock, a magazine, level 2
print("won with %d stars and %d coins; %d coins left" % (end["stars"], coins, money))
PY

# The second run: past the first level, the login leads to the title; the hub finds the
# star and the gun as they were left and starts level 101 from the map. Won again with no
# more stars, it pays the coins and no gems, and leaves the progress and the record.
{
  tap 520 568 250   # title: start
  tap 640 394 598   # hub: weapons
  tap 720 318 534   # tab: guns
  tap 750 271 361   # second row: weapon 202
  tap 800 968 534   # back to the map
  tap 900 238 250   # level 101
  # The rifle comes with what the first run left of its rounds: the blade does more here.
  fight 950 5650
  tap 5800 698 150  # victory: go on
} > "$work/again.txt"
stored() { python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()[0])' "$work/run-1136x640/serverdata.db" "$1"; }
before=$(stored "select money from qr_user")
star=$(stored "select star_num from qr_star where scene_id=101")
"$bin/quorel" --headless --frames 6000 --data-dir "$work/run-1136x640" --seed 7 --window 1136x640 \
  --screenshot 790:"$shots/weapons-again.png" --screenshot 880:"$shots/map-again.png" \
  --screenshot 5980:"$shots/hub-again.png" \
  --script "$work/again.txt" --trace "$work/again.jsonl" 2> "$work/err-again.txt" ||
  { cat "$work/err-again.txt"; exit 1; }
python3 - "$work/again.jsonl" "$work/run-1136x640/serverdata.db" "$before" "$star" <<'PY'
import json, sqlite3, sys
events = [json.loads(l) for l in open(sys.argv[1])]
before, star = int(sys.argv[3]), int(sys.argv[4])
scenes = [e["name"] for e in events if e["event"] == "scene"]
assert scenes == ["CUIQuorelLogoScene", "CUIStartgameScene", "CUIInteractiveScene", "CLoadRessLayer",
                  "CGameScene", "CTinyScene", "CTinyScene", "CGameScene", "CUIInteractiveScene"], scenes
starts = [(e["level"], e["section"]) for e in events if e["event"] == "level_start"]
assert starts == [(101, 1), (101, 2)], starts
replies = {e["type"]: e["body"] for e in events if e["event"] == "reply"}
assert sorted(replies) == [0, 1], replies
login = replies[0]
db = sqlite3.connect(sys.argv[2])
assert login["b_result"] and login["n_scene_id"] == 102, login
assert login["n_money"] == before, (login, before)
old = login["v_star_data"]
assert [(s["n_scene_id"], s["n_star_num"]) for s in old] == [(101, star)], (old, star)
old = old[0]["n_star_num"]
gun = [w for w in login["v_equip_data"] if w["n_csv_id"] == 202]
assert gun and (gun[0]["n_slot_no"], gun[0]["n_level"], gun[0]["n_bullet_num"]) == (2, 2, 400), login["v_equip_data"]

save = [e["body"] for e in events if e["event"] == "request" and e["type"] == 1]
assert len(save) == 1 and save[0]["n_scene_id"] == 101, save
won = replies[1]
assert won["b_result"] and won["n_scene_id"] == 102, ("the furthest level stays", won)
if save[0]["n_star_num"] <= old:
    assert won["n_get_gem"] == 0 and won["n_gem"] == login["n_gem"], ("no prize twice", won)
assert won["n_money"] == before + save[0]["n_money"], (won, before, save)
assert db.execute("select money, scene_id from qr_user").fetchone() == (won["n_money"], 102)
stars = db.execute("select star_num from qr_star where scene_id=101").fetchall()
assert stars == [(max(old, save[0]["n_star_num"]),)], (stars, old, save)
PY
echo ok
