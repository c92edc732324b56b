#!/usr/bin/env bash
# Level 101 played with fingers only, as on a phone (the tutorial done): from frame 300 one
# finger holds the move pad's right half, sliding to its left half now and then to turn
# about, one holds the attack button, a third taps the jump button and a fourth the skill
# button (tests/scripts/lib/fight). The fingers stay on their pads into the second
# section; the monsters fall, the level is won and the victory dialog opens; the HUD's
# controls are traced as they are pressed. The HUD is drawn at 1136 x 640 and 1920 x 1080.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=4200
# The controls of a 1136 x 640 frame: move pad (143, 94) r 200, attack (W - 86, 80), jump (W - 56, 228).
. "${QUOREL_SOURCE:?}/tests/scripts/lib/fight"
fight_touch 300 $frames > "$work/touches.txt"
mkdir -p "$work/data"
echo '{"guide_begin": true, "guide_list": ""}' > "$work/data/settings.json"
"$bin/quorel" --headless --frames $frames --seed 11 --window 1136x640 --data-dir "$work/data" \
  --script "$work/touches.txt" --trace "$work/t.jsonl" --screenshot 700:"$work/hud_1136.png" 2> "$work/err.txt" ||
  { cat "$work/err.txt"; exit 1; }
test -s "$work/hud_1136.png" || { echo "no screenshot"; exit 1; }
if [ -n "${QUOREL_KEEP_SHOTS:-}" ]; then cp "$work/hud_1136.png" "$QUOREL_KEEP_SHOTS/"; fi

python3 - "$work/t.jsonl" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
assert not any(e["event"] == "problem" for e in events), [e for e in events if e["event"] == "problem"]
buttons = [e for e in events if e["event"] == "button"]
first = {}
for e in buttons:
    first.setdefault(e["name"], e)
# Traced by what the player calls them, with the HUD's name for the control beside it.
for name, control in (("move", "m_btn_move"), ("fire", "m_btn_attack"), ("jump", "m_btn_jump")):
    assert name in first and first[name]["touch"] == "down", (name, buttons[:5])
    assert first[name]["control"] == control, first[name]
assert first["move"]["frame"] < 300 + 2, first["move"]
jumps = [e for e in buttons if e["name"] == "jump" and e["touch"] == "down"]
assert len(jumps) >= 5, len(jumps)
assert not any(e["event"] == "hero_died" for e in events), "the hero died"
kills = [e for e in events if e["event"] == "kill"]
assert kills, "a fight: monsters were killed"
ends = [e for e in events if e["event"] == "level_end"]
assert len(ends) == 1 and ends[0]["win"], ends
dialogs = [e for e in events if e["event"] == "dialog"]
assert any(d["name"] == "victory" for d in dialogs), dialogs
assert dialogs[0]["frame"] >= ends[0]["frame"], (dialogs, ends)
PY

# The same HUD on a 1920 x 1080 screen: the design stretches, the controls stay at the corners.
"$bin/quorel" --headless --frames 360 --seed 11 --window 1920x1080 --data-dir "$work/data2" \
  --screenshot 320:"$work/hud_1920.png" 2> "$work/err2.txt" || { cat "$work/err2.txt"; exit 1; }
test -s "$work/hud_1920.png" || { echo "no 1920 x 1080 screenshot"; exit 1; }
if [ -n "${QUOREL_KEEP_SHOTS:-}" ]; then cp "$work/hud_1920.png" "$QUOREL_KEEP_SHOTS/"; fi
echo ok
