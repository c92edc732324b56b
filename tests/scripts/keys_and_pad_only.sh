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
source "${QUOREL_SOURCE:?}/tests/scripts/lib/keys_journey.sh"
data="$work/data"
keys_journey_data "$bin" "$data" "$work"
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
