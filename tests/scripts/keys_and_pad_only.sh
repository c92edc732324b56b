#!/usr/bin/env bash
# A returning player goes through the title, the hub's map, level 101, the victory dialog,
# back through the hub and out of the title, with no touch at all: once with keys only,
# once with a gamepad only (SDL's virtual pad), which is pulled out during the level (the
# level pauses) and plugged in again. Screenshots of the focus on each screen are kept in
# build*/keys-shots/.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shots="$bin/keys-shots"
mkdir -p "$shots"
data="$work/data"
mkdir -p "$data"
printf '{"ssid":4711,"guide_begin":true,"guide_list":""}' > "$data/settings.json"
printf '%s\n' '{"type":0,"body":{"n_ss_id":4711}}' \
  '{"type":1,"body":{"n_user_id":1,"n_money":20,"n_scene_id":101,"n_star_num":1,"n_equip_num":0,"n_item_num":0}}' \
  | "$bin/quorel-tool" serve --db "$data/serverdata.db" > "$work/serve.txt"
grep -q '"n_scene_id":102' "$work/serve.txt" || { echo "could not seed the store"; cat "$work/serve.txt"; exit 1; }

source "${QUOREL_SOURCE:?}/tests/scripts/lib/keys_journey.sh"
keys_journey_inputs "$work"

for run in keys pad; do
  cp -r "$data" "$work/$run"
  "$bin/quorel" --headless --frames 4700 --data-dir "$work/$run" --seed 7 --window 1136x640 \
    --script "$work/$run.txt" --trace "$work/$run.jsonl" \
    --screenshot 330:"$shots/$run-title.png" --screenshot 705:"$shots/$run-hub.png" \
    --screenshot 3850:"$shots/$run-victory.png" 2> "$work/$run-err.txt" || { cat "$work/$run-err.txt"; exit 1; }
done
# The focus at the other size, for looking at.
"$bin/quorel" --headless --frames 720 --data-dir "$work/keys" --seed 7 --window 1920x1080 \
  --script "$work/keys.txt" --screenshot 705:"$shots/keys-hub-1920x1080.png" 2> "$work/big.txt" || { cat "$work/big.txt"; exit 1; }

keys_journey_check "$work"
for png in keys-title keys-hub keys-victory pad-title pad-hub pad-victory keys-hub-1920x1080; do
  test -s "$shots/$png.png" || { echo "no $png screenshot"; exit 1; }
done
