#!/usr/bin/env bash
# A returning player who has cleared the first level: the login leads to the title screen,
# and a touch on the start button plays the opening animation that leads on to the hub.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data="$work/data"
mkdir -p "$data"
printf '{"ssid":4711,"guide_begin":true,"guide_list":""}' > "$data/settings.json"
printf '%s\n' '{"type":0,"body":{"n_ss_id":4711}}' \
  '{"type":1,"body":{"n_user_id":1,"n_money":20,"n_scene_id":101,"n_star_num":3,"n_equip_num":0,"n_item_num":0}}' \
  | "$bin/quorel-tool" serve --db "$data/serverdata.db" > "$work/serve.txt"
grep -q '"n_scene_id":102' "$work/serve.txt" || { echo "could not seed the store"; cat "$work/serve.txt"; exit 1; }

# The start button sits at the centre, a little below the middle of the screen.
printf '520 down 568 250\n523 up 568 250\n' > "$work/touch.txt"
"$bin/quorel" --headless --frames 900 --data-dir "$data" --seed 1 --window 1136x640 \
  --screenshot 500:"$work/title.png" --script "$work/touch.txt" --trace "$work/trace.jsonl"
test -s "$work/title.png" || { echo "no title screenshot"; exit 1; }
python3 - "$work/trace.jsonl" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
scenes = [e["name"] for e in events if e["event"] == "scene"]
assert scenes[:2] == ["CUIQuorelLogoScene", "CUIStartgameScene"], scenes
hub = [e for e in events if e["event"] == "scene" and e["name"] == "CUIInteractiveScene"]
assert len(hub) == 1, "the opening animation did not lead on to the hub once: %s" % events[-3:]
assert hub[0]["frame"] > 520, hub
PY
echo ok
