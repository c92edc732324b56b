#!/usr/bin/env bash
# A first play by the bot from an empty data folder: the logo, the loading screen, level 101
# with every tutorial step done by touching what it points at, the victory dialog, the hub
# (its own tutorial step too, and a sensible player's purchases: the rifle a level up and its
# ammunition) and on into level 102, all through the player's input. The store keeps the
# star, the progress and the purchases, which the next start of the game finds again. The same seed plays the same run again, bot notes
# and all; the run is recorded, and the recording replays to the same trace and the same
# level_end hash.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/a" "$work/b" "$work/c"
"$bin/quorel" --headless --autoplay --frames 3600 --seed 21 --data-dir "$work/a" --trace "$work/a.jsonl" \
  --record "$work/rec.txt" 2> "$work/err.txt" || { cat "$work/err.txt"; exit 1; }

python3 - "$work/a.jsonl" "$work/a/serverdata.db" <<'PY'
import json, sqlite3, sys
events = [json.loads(l) for l in open(sys.argv[1])]
problems = [e for e in events if e["event"] == "problem"]
assert not problems, problems
scenes = [e["name"] for e in events if e["event"] == "scene"]
# A new player goes from the logo straight into level 101; the win leads to the hub and
# the hub's map into the next level.
assert scenes[:3] == ["CUIQuorelLogoScene", "CLoadRessLayer", "CGameScene"], scenes
hub = scenes.index("CUIInteractiveScene")
assert scenes[hub + 1:hub + 3] == ["CLoadRessLayer", "CGameScene"], scenes
starts = [(e["level"], e["section"]) for e in events if e["event"] == "level_start"]
assert starts[0] == (101, 1) and (102, 1) in starts, starts
ends = [e for e in events if e["event"] == "level_end"]
assert ends and ends[-1]["win"], ends
dialogs = [e["name"] for e in events if e["event"] == "dialog"]
assert "victory" in dialogs, dialogs

# Every step of the tutorial that came up was done, the level's, the dialog's and the hub's.
guide = [e for e in events if e["event"] == "guide"]
shown = [e["step"] for e in guide if e["phase"] == "shown"]
done = [e["step"] for e in guide if e["phase"] == "done"]
assert shown == done, (shown, done)
for step in ("guide_move", "guide_attack", "guide_jump", "xingxing", "win_next", "map_in"):
    assert step in done, (step, done)

# The bot's touches and keys went in as a player's: the HUD saw its presses.
buttons = {e["name"] for e in events if e["event"] == "button"}
assert {"move", "fire", "jump"} <= buttons, buttons
requests = [e["type"] for e in events if e["event"] == "request"]
assert requests[:2] == [0, 1], requests

db = sqlite3.connect(sys.argv[2])
assert db.execute("select scene_id from qr_user").fetchone() == (102,)
stars = db.execute("select star_num from qr_star where scene_id=101").fetchone()
assert stars and 1 <= stars[0] <= 3, stars
# The hub's purchases, answered and kept.
replies = {}
for e in events:
    if e["event"] == "reply":
        replies.setdefault(e["type"], []).append(e["body"])
assert replies.get(6) and all(r["b_result"] for r in replies[6]), replies.get(6)
assert replies.get(4) and all(r["b_result"] for r in replies[4]), replies.get(4)
level = replies[6][-1]["n_level"]
bullets = replies[4][-1]["n_bullet_num"]
# A level won after the shopping writes the rounds anew; until then the store holds these.
if len([e for e in events if e["event"] == "request" and e["type"] == 1]) > 1:
    bullets = -1
gun = db.execute("select level from qr_equip where csv_id=201").fetchone()
assert gun == (level,), (gun, level)
with open(sys.argv[1] + ".bought", "w") as f:
    f.write("%d %d\n" % (level, bullets))
print("101 won with %d stars; %d tutorial steps done; the rifle bought to level %d" % (stars[0], len(done), level))
PY

# A new start of the game on the same folder: the title, and the purchases as they were left
# (the rounds the rifle had when level 102 began).
"$bin/quorel" --headless --frames 300 --data-dir "$work/a" --trace "$work/again.jsonl" 2> "$work/err.txt" ||
  { cat "$work/err.txt"; exit 1; }
python3 - "$work/again.jsonl" "$work/a.jsonl.bought" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
level, bullets = map(int, open(sys.argv[2]).read().split())
scenes = [e["name"] for e in events if e["event"] == "scene"]
assert scenes[:2] == ["CUIQuorelLogoScene", "CUIStartgameScene"], scenes
login = [e["body"] for e in events if e["event"] == "reply" and e["type"] == 0][0]
rifle = [w for w in login["v_equip_data"] if w["n_csv_id"] == 201][0]
assert rifle["n_level"] == level, (rifle, level)
assert bullets < 0 or rifle["n_bullet_num"] == bullets, (rifle, bullets)
PY

# The bot decides alike for a seed: a second run from an empty folder is the same run.
"$bin/quorel" --headless --autoplay --frames 3600 --seed 21 --data-dir "$work/c" --trace "$work/c.jsonl" \
  2> "$work/err.txt" || { cat "$work/err.txt"; exit 1; }
cmp "$work/a.jsonl" "$work/c.jsonl" || { echo "two runs of the bot with one seed differ"; exit 1; }

# The recording, from a fresh folder, plays the same game.
"$bin/quorel" --headless --frames 3600 --data-dir "$work/b" --script "$work/rec.txt" --trace "$work/b.jsonl" \
  2> "$work/err.txt" || { cat "$work/err.txt"; exit 1; }
python3 - "$work/a.jsonl" "$work/b.jsonl" <<'PY'
import json, sys
# The bot's own notes are not the game's: the replay has no bot.
a = [json.loads(l) for l in open(sys.argv[1])]
a = [e for e in a if e["event"] != "bot"]
b = [json.loads(l) for l in open(sys.argv[2])]
assert a == b, next(("%s != %s" % (x, y) for x, y in zip(a, b) if x != y), "lengths %d %d" % (len(a), len(b)))
hashes = [e["hash"] for e in b if e["event"] == "level_end"]
assert hashes, "a level ended"
print("replayed to", hashes[-1])
PY
echo ok
