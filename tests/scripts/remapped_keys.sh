#!/usr/bin/env bash
# The keys and the pad are named in settings.json: a first start writes every default; the
# player's choice then plays (fire moved to L), and a bad entry is reported on stderr and in
# the trace while its default plays on and the entry is left for the player to mend.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A first start: the defaults are written (the README's key table).
mkdir -p "$work/first"
"$bin/quorel" --headless --frames 30 --seed 1 --data-dir "$work/first" 2> "$work/first.txt" ||
  { cat "$work/first.txt"; exit 1; }
python3 - "$work/first/settings.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
keys, pad = s["keys"], s["pad"]
expected = {"left": ["Left", "A"], "right": ["Right", "D"], "jump": ["Space", "W", "Up"], "fire": ["J"],
            "skill": ["K"], "item1": ["E"], "item2": ["R"], "pause": ["Escape"], "switcher": ["Q"],
            "weapon1": ["1"], "weapon4": ["4"], "title_start": ["Space"], "menu_press": ["Return", "Keypad Enter"],
            "menu_back": ["Escape", "Backspace"], "menu_next": ["Tab"], "menu_up": ["Up"]}
for action, want in expected.items():
    assert keys.get(action) == want, (action, keys.get(action))
assert pad["a"] == ["Space", "Return"] and pad["start"] == "Escape" and pad["dpleft"] == "Left", pad
assert pad["leftstick_right"] == "Right" and pad["righttrigger"] == "J", pad
PY

# The player's own: fire on L, a typing error in jump, an action that does not exist and a
# pad button bound to a key that does not exist.
mkdir -p "$work/mine"
python3 - "$work/mine/settings.json" <<'PY'
import json, sys
json.dump({"ssid": 4711, "guide_begin": True, "guide_list": "",
           "keys": {"fire": ["L"], "jump": "Spcae", "fly": ["F"]},
           "pad": {"x": "Jj"}}, open(sys.argv[1], "w"))
PY
{
  # The level starts after the logo, near frame 270.
  echo "360 key Right down"
  echo "360 key J down"    # no longer fire
  echo "460 key J up"
  echo "500 key L down"    # fire now
  echo "600 key L up"
  echo "620 key Space down" # jump kept its default
  echo "621 key Space up"
  echo "700 key Right up"
} > "$work/play.txt"
"$bin/quorel" --headless --frames 720 --seed 1 --level 101 --data-dir "$work/mine" --script "$work/play.txt" \
  --trace "$work/t.jsonl" 2> "$work/err.txt" || { cat "$work/err.txt"; exit 1; }
for said in '"keys"."jump": "Spcae" is not a key name; the default (Space, W, Up) stays' \
            '"keys"."fly": no action has that name' \
            '"pad"."x": "Jj" is not a key name; the default (J) stays'; do
  grep -qF "quorel: settings.json: $said" "$work/err.txt" || { echo "stderr lacks: $said"; cat "$work/err.txt"; exit 1; }
done
python3 - "$work/t.jsonl" "$work/mine/settings.json" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
problems = [e["problem"] for e in events if e["event"] == "settings"]
assert len(problems) == 3, problems
attack = [(e["frame"], e["touch"]) for e in events if e["event"] == "button" and e["name"] == "fire"]
assert [f for f, t in attack if t == "down"] and all(495 <= f <= 605 for f, t in attack), ("only L fires", attack)
jumps = [e["frame"] for e in events if e["event"] == "button" and e["name"] == "jump" and e["touch"] == "down"]
assert jumps and all(f >= 615 for f in jumps), ("Space still jumps", jumps)
s = json.load(open(sys.argv[2]))
assert s["keys"]["jump"] == "Spcae" and s["keys"]["fly"] == ["F"] and s["pad"]["x"] == "Jj", \
    ("the player's entries are left for the player to mend", s["keys"], s["pad"])
assert s["keys"]["fire"] == ["L"] and s["keys"]["skill"] == ["K"], ("the missing ones are added", s["keys"])
PY

# Writing the keys costs no damaged file its last good copy: settings whose player id is no
# id (and that hold no keys yet) are set aside, and the player of the last good copy plays.
mkdir -p "$work/damaged"
printf '{"ssid":"776425","guide_begin":true,"guide_list":""}' > "$work/damaged/settings.json"
printf '{"ssid":776425,"guide_begin":true,"guide_list":""}' > "$work/damaged/settings.json.bak"
"$bin/quorel" --headless --frames 260 --seed 1 --data-dir "$work/damaged" --trace "$work/d.jsonl" 2> "$work/d.txt" ||
  { cat "$work/d.txt"; exit 1; }
python3 - "$work/d.jsonl" "$work/damaged/settings.json" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
logins = [e["body"] for e in events if e["event"] == "request" and e["type"] == 0]
assert logins and logins[0]["n_ss_id"] == 776425, ("the player of the last good copy", logins)
s = json.load(open(sys.argv[2]))
assert s["ssid"] == 776425 and s["keys"]["fire"] == ["J"], s
PY
echo ok
