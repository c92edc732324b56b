#!/usr/bin/env bash
# The monsters and the bosses of map pages 3 to 6 in a test section each (tests/level/
# fixtures, put in place of level 101's first section in a copy of the resources), drawn at
# 1136 x 640 and 1920 x 1080: every one of them enters the level, and the section runs
# without a fault while they start their attacks. QUOREL_KEEP_SHOTS keeps the pictures.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
res="${QUOREL_RESOURCES:?}"
src="${QUOREL_SOURCE:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out="${QUOREL_KEEP_SHOTS:-$work}"

for map in monster_parade boss_parade; do
  cp -r "$res" "$work/$map-res"
  cp "$src/tests/level/fixtures/ress/scene/$map.tmx" "$work/$map-res/ress/scene/scene_101_1.tmx"
  for size in 1136x640 1920x1080; do
    data="$work/$map-$size"
    mkdir -p "$data" && printf '{"guide_begin":true,"guide_list":""}' > "$data/settings.json"
    # The level starts near frame 277: a look at the start, then one at the first attacks.
    "$bin/quorel" --headless --frames 400 --level 101 --seed 3 --window "$size" --data-dir "$data" \
      --resources "$work/$map-res" --screenshot 290:"$out/$map-$size.png" \
      --screenshot 380:"$out/$map-$size-attacks.png" --trace "$data/trace.jsonl" 2> "$data/err.txt" ||
      { cat "$data/err.txt"; exit 1; }
    test -s "$out/$map-$size.png" && test -s "$out/$map-$size-attacks.png" || { echo "no pictures of $map at $size"; exit 1; }
    if grep -q 'cannot be read\|not found\|lacks' "$data/err.txt"; then cat "$data/err.txt"; exit 1; fi
    python3 - "$data/trace.jsonl" "$map" <<'PY'
import json, sys
ev = [json.loads(l) for l in open(sys.argv[1])]
want = {"monster_parade": 6, "boss_parade": 4}[sys.argv[2]]
assert not [e for e in ev if e["event"] == "level_error"], [e for e in ev if e["event"] == "level_error"]
starts = [e for e in ev if e["event"] == "level_start"]
assert starts and starts[0]["section"] == 1, starts
spawns = [e for e in ev if e["event"] == "monster_spawn"]
assert len(spawns) == want, spawns
assert not [e for e in ev if e["event"] == "kill"], "a monster died of nothing"
PY
  done
done
echo ok
