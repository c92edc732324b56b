#!/usr/bin/env bash
# Level 101 with touches only, headless at two window sizes: the current weapon's button
# opens the switcher's panel and a panel weapon closes it; Escape opens the pause dialog,
# whose resume button takes it away and lets the level run on. Screenshots of both. Then
# a run over the ledge takes the level's weapon pickup and fires it dry.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Design coordinates on the 1136 x 640 design: the switcher's button above the middle, the
# panel's first place, the dialog's resume button.
cat > "$work/play.txt" <<'EOF2'
300 down 628 592
302 up 628 592
340 down 358 438
342 up 358 438
400 key Escape down
401 key Escape up
450 down 688 186
452 up 688 186
EOF2
out="${QUOREL_SHOTS:-$work}"
for size in 1136x640 1920x1080; do
  mkdir -p "$work/$size"
  printf '{"guide_begin":true,"guide_list":""}' > "$work/$size/settings.json"
  "$bin/quorel" --headless --frames 520 --data-dir "$work/$size" --seed 4 --script "$work/play.txt" \
    --window "$size" --screenshot 330:"$out/switcher_$size.png" --screenshot 430:"$out/pause_$size.png" \
    --trace "$work/$size.jsonl" 2> "$work/$size.err"
  test -s "$out/switcher_$size.png" && test -s "$out/pause_$size.png" || { echo "no screenshots at $size"; exit 1; }
  if grep -q 'layout file not found\|cannot be read\|lacks' "$work/$size.err"; then cat "$work/$size.err"; exit 1; fi
  python3 - "$work/$size.jsonl" <<'PY'
import json, sys
ev = [json.loads(l) for l in open(sys.argv[1])]
switch = [(e["frame"], e["open"]) for e in ev if e["event"] == "dialog" and e.get("name") == "huanwuqi"]
assert [o for f, o in switch] == [1, 0], switch
picked = [e for e in ev if e["event"] == "button" and e.get("name") == "weapon"]
assert len(picked) == 1, picked
pause = [e for e in ev if e["event"] == "dialog" and e.get("name") == "shezhi1"]
# The trace counts frames from 0, the script from 1.
assert len(pause) == 1 and 399 <= pause[0]["frame"] <= 401, pause
resumed = [e for e in ev if e["event"] == "button" and e.get("name") == "resume"]
assert all(e["selector"] == "doRegame" for e in resumed), resumed
assert len(resumed) == 1 and resumed[0]["frame"] >= 449, resumed
assert not [e for e in ev if e["event"] == "level_error"], "the level broke"
PY
done

{
  echo "280 key Right down"
  for f in 340 430 510 570 650 730 810 910; do echo "$f key Space down"; echo "$((f + 3)) key Space up"; done
  echo "710 key J down"
} > "$work/walk.txt"
mkdir -p "$work/walk"
printf '{"guide_begin":true,"guide_list":""}' > "$work/walk/settings.json"
"$bin/quorel" --headless --frames 1510 --data-dir "$work/walk" --seed 5 --script "$work/walk.txt" \
  --trace "$work/walk.jsonl" 2> "$work/walk.err"
python3 - "$work/walk.jsonl" <<'PY'
import json, sys
ammo = [e["label"] for e in (json.loads(l) for l in open(sys.argv[1])) if e["event"] == "ammo"]
# The rifle, then the picked-up launcher's one magazine fired to the end, then the rifle again.
assert ammo[0] == "60/120", ammo
i = ammo.index("12/0")
assert ammo[i:i + 13] == ["%d/0" % n for n in range(12, -1, -1)], ammo
assert ammo[i + 13] == "60/120", ammo
PY
echo ok
