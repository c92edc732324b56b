#!/usr/bin/env bash
# A sample of the shipped levels, each won by the bot within its time limit from a save that
# has reached it (prepared through the server's own requests, as a player who cleared the
# levels before it and bought ammunition for the rifle): the victory dialog opens, the store
# keeps the star, and the bot closes the game. The whole set is in scripts/playtest.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
src="${QUOREL_SOURCE:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Pickups, a boss level, the tall wall that needs its lift, arenas, pits, a floating island,
# chasms too wide to jump that only a plank moving along x crosses, and climbs on one-way
# branches over a swamp to slippery stone.
levels="102 103 104 105 201 203 204 301 303 402"

for level in $levels; do
  data="$work/data-$level"
  mkdir -p "$data"
  printf '{"ssid":4711,"guide_begin":true,"guide_list":""}' > "$data/settings.json"
  python3 - "$src/content/data" "$level" > "$work/prep-$level.txt" <<'PY'
import csv, json, sys
rows = list(csv.reader(open(sys.argv[1] + "/scenes_big.csv")))[3:]
print(json.dumps({"type": 0, "body": {"n_ss_id": 4711}}))
for r in rows:
    if int(r[0]) == int(sys.argv[2]):
        break
    print(json.dumps({"type": 1, "body": {"n_user_id": 1, "n_money": 150, "n_scene_id": int(r[0]), "n_star_num": 2,
                                         "n_equip_num": 0, "v_equip_data": [], "n_item_num": 0, "v_item_data": []}}))
# Five magazines more for the rifle (record 2, the fourth row of data/equip.csv).
print(json.dumps({"type": 4, "body": {"n_weapon_type": 1, "n_item_id": 2, "n_recno": 4, "n_get_num": 5}}))
PY
  "$bin/quorel-tool" serve --db "$data/serverdata.db" < "$work/prep-$level.txt" > "$work/serve-$level.txt"
  if grep -q '"b_result":false' "$work/serve-$level.txt"; then
    echo "the save for $level could not be prepared"; cat "$work/serve-$level.txt"; exit 1
  fi
done

pids=""
for level in $levels; do
  "$bin/quorel" --headless --autoplay --level "$level" --seed 3 --frames 80000 --data-dir "$work/data-$level" \
    --trace "$work/trace-$level.jsonl" 2> "$work/err-$level.txt" &
  pids="$pids $!"
done
rc=0
for p in $pids; do wait "$p" || rc=1; done
[ $rc -eq 0 ] || { cat "$work"/err-*.txt; exit 1; }

python3 - "$work" "$src/content/data/scenes_big.csv" $levels <<'PY'
import csv, json, sqlite3, sys
work, table, levels = sys.argv[1], sys.argv[2], [int(x) for x in sys.argv[3:]]
limits = {int(r[0]): float(r[3]) for r in list(csv.reader(open(table)))[3:]}
for level in levels:
    events = [json.loads(l) for l in open("%s/trace-%d.jsonl" % (work, level))]
    starts = [e for e in events if e["event"] == "level_start"]
    ends = [e for e in events if e["event"] == "level_end"]
    assert starts and starts[0]["level"] == level, (level, starts)
    assert ends and ends[-1]["win"], (level, ends)
    seconds = (ends[-1]["frame"] - starts[0]["frame"]) / 60.0
    assert seconds < limits[level], (level, seconds, limits[level])
    assert [e["name"] for e in events if e["event"] == "dialog"][-1] == "victory", level
    quits = [e for e in events if e["event"] == "bot" and e["what"] == "quit"]
    assert quits and quits[0]["why"] == "the level was won", (level, quits)
    stars = sqlite3.connect("%s/data-%d/serverdata.db" % (work, level)).execute(
        "select star_num from qr_star where scene_id=?", (level,)).fetchone()
    assert stars and stars[0] >= 1, (level, stars)
    deaths = [e for e in events if e["event"] == "bot" and e["what"] == "death"]
    print("%d won in %.0f s of %.0f with %d stars, %d deaths" % (level, seconds, limits[level], stars[0], len(deaths)))
PY
echo ok
