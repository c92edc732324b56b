#!/usr/bin/env bash
# A real window (SDL's dummy video driver) played with a virtual gamepad only: plugged in,
# its south button starts from the title, its east button leaves the hub for the title again
# and then leaves the game. The window runs in real time, so the back presses repeat until
# the screen they are for is ready; the order of the screens is what counts, not when.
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
{
  echo "2 pad plug"
  # Once: the title waits for it, and a second press could play a level from the hub.
  printf '280 pad a down\n283 pad a up\n'
  for f in $(seq 560 40 900); do printf '%d pad b down\n%d pad b up\n' "$f" $((f + 3)); done
} > "$work/pad.txt"
SDL_VIDEODRIVER=dummy "$bin/quorel" --frames 1200 --window 568x320 --data-dir "$data" --seed 1 \
  --script "$work/pad.txt" --trace "$work/t.jsonl" 2> "$work/err.txt" || { cat "$work/err.txt"; exit 1; }
python3 - "$work/t.jsonl" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
scenes = [e["name"] for e in events if e["event"] == "scene"]
assert scenes[:4] == ["CUIQuorelLogoScene", "CUIStartgameScene", "CUIInteractiveScene", "CUIStartgameScene"], scenes
life = [e["name"] for e in events if e["event"] == "lifecycle"]
assert life[0] == "pad_added" and life[-1] == "end", ("plugged in, and the title's exit ended the game", life)
PY
echo ok
