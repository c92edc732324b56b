#!/usr/bin/env bash
# Drawing a frame changes nothing in the game: the pad journey's fight in level 101 played
# headless twice from the same data and seed, once drawing nothing and once drawing a long
# stretch of it (the hero aims, swings the blade and shoots through it), traces the same
# events (kills, strikes, hero positions, the level's hash) but for the drawn frames' own.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data="$work/data"
mkdir -p "$data" "$work/shots"
printf '{"ssid":4711,"guide_begin":true,"guide_list":""}' > "$data/settings.json"
printf '%s\n' '{"type":0,"body":{"n_ss_id":4711}}' \
  '{"type":1,"body":{"n_user_id":1,"n_money":20,"n_scene_id":101,"n_star_num":1,"n_equip_num":0,"n_item_num":0}}' \
  | "$bin/quorel-tool" serve --db "$data/serverdata.db" > "$work/serve.txt"
grep -q '"n_scene_id":102' "$work/serve.txt" || { echo "could not seed the store"; cat "$work/serve.txt"; exit 1; }

source "${QUOREL_SOURCE:?}/tests/scripts/lib/keys_journey.sh"
keys_journey_inputs "$work"

frames=3400
shots=()
for f in $(seq 2600 3390); do shots+=(--screenshot "$f:$work/shots/$((f % 2)).png"); done
for run in plain drawn; do
  cp -r "$data" "$work/$run"
  extra=()
  [ "$run" = drawn ] && extra=("${shots[@]}")
  "$bin/quorel" --headless --frames $frames --data-dir "$work/$run" --seed 7 --window 1136x640 \
    --script "$work/pad.txt" --trace "$work/$run.jsonl" "${extra[@]}" 2> "$work/$run-err.txt" ||
    { echo "the $run run failed"; cat "$work/$run-err.txt"; exit 1; }
done

python3 - "$work/plain.jsonl" "$work/drawn.jsonl" <<'PY'
import json, sys
plain = [json.loads(l) for l in open(sys.argv[1])]
drawn = [json.loads(l) for l in open(sys.argv[2])]
renders = [e["frame"] for e in drawn if e["event"] == "render"]
assert len(renders) == 791 and not any(e["event"] == "render" for e in plain), (len(renders), "frames drawn")
drawn = [e for e in drawn if e["event"] != "render"]
# The stretch is a fight: the blade strikes and something dies in it.
strikes = [e for e in plain if e["event"] == "strike" and 2600 <= e["frame"] <= 3390]
kills = [e for e in plain if e["event"] == "kill" and 2600 <= e["frame"] <= 3400]
assert strikes and kills, ("nothing fought in the drawn stretch", len(strikes), len(kills))
for a, b in zip(plain, drawn):
    assert a == b, ("drawn frames changed the play", a, b)
assert len(plain) == len(drawn), ("lengths", len(plain), len(drawn))
print("ok: %d events, %d kills" % (len(plain), sum(e["event"] == "kill" for e in plain)))
PY
