#!/usr/bin/env bash
# A first play on a fresh data folder follows the tutorial: the hero fights through level 101
# by the keys, every step that darkens the screen is completed by touching its hole, the victory
# dialog's "go on" leads to the hub, whose weapons tab is opened when its step says so. The
# run is built up step by step: the game is deterministic for a seed and input, so each run
# repeats the previous one up to the next step, and the trace says where its hole is. A
# restart then continues where the stored list says: nothing finished comes back.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=5000
# A fight through the level (tests/scripts/lib/fight); each turn presses the keys afresh, as
# a new section wants: the steps pause the level at frames of their own.
. "${QUOREL_SOURCE:?}/tests/scripts/lib/fight"
fight 270 4400 > "$work/walk.txt"
cp "$work/walk.txt" "$work/script.txt"

play() { # $1: data folder name
  rm -rf "$work/$1"
  "$bin/quorel" --headless --frames "$frames" --script "$work/script.txt" --data-dir "$work/$1" --seed 5 \
    --window 1136x640 --trace "$work/$1.jsonl" 2> "$work/$1.err" || { cat "$work/$1.err"; exit 1; }
}

# Each pass answers the first step shown that the script does not answer yet.
for pass in $(seq 1 20); do
  play run
  python3 - "$work/run.jsonl" "$work/script.txt" "$work/answered" <<'PY' || break
import json, os, sys
trace = [json.loads(l) for l in open(sys.argv[1])]
answered = int(open(sys.argv[3]).read()) if os.path.exists(sys.argv[3]) else 0
shown = [e for e in trace if e["event"] == "guide" and e["phase"] == "shown"]
if len(shown) <= answered:
    sys.exit(1)  # nothing new: the tutorial has been followed as far as it goes
s = shown[answered]
f, x, y = s["frame"], s["x"], s["y"]
with open(sys.argv[2], "a") as out:
    out.write(f"{f + 10} down {x} {y} 3\n{f + 13} up {x} {y} 3\n")
    # The steps that point at a way on: take it once the hole has been touched.
    if s["step"] in ("win_next", "map_in"):
        out.write(f"{f + 40} down {x} {y} 3\n{f + 43} up {x} {y} 3\n")
open(sys.argv[3], "w").write(str(answered + 1))
PY
done

python3 - "$work/run.jsonl" <<'PY'
import json, sys
trace = [json.loads(l) for l in open(sys.argv[1])]
guide = [e for e in trace if e["event"] == "guide"]
shown = [e["step"] for e in guide if e["phase"] == "shown"]
done = [e["step"] for e in guide if e["phase"] == "done"]
assert shown == done, ("every step shown was completed by its touch", shown, done)
# The victory dialog's buttons and the hub's weapons tab, whatever the level taught before.
for step in ("xingxing", "win_next", "map_in", "wuqi_in"):
    assert step in done, (step, shown)
assert done.index("xingxing") < done.index("win_next") < done.index("map_in") < done.index("wuqi_in"), done
rows = [e["row"] for e in guide if e["phase"] == "done"]
assert len(set(rows)) == len(rows), ("a step was shown twice", guide)
ends = [e for e in trace if e["event"] == "level_end"]
assert len(ends) == 1 and ends[0]["win"], ends
scenes = [e["name"] for e in trace if e["event"] == "scene"]
assert scenes[-1] == "CUIInteractiveScene", scenes
print("steps:", " ".join(done))
PY

# What is left is stored; a restart in the hub shows none of the finished steps again.
python3 - "$work/run/settings.json" "$work/run.jsonl" <<'PY'
import json, sys
settings = json.load(open(sys.argv[1]))
trace = [json.loads(l) for l in open(sys.argv[2])]
done = {e["row"] for e in trace if e["event"] == "guide" and e["phase"] == "done"}
left = [int(r) for r in settings["guide_list"].split("^") if r]
assert settings["guide_begin"] is True
assert not done & set(left), ("a completed step is still listed", done, left)
PY
cp -r "$work/run" "$work/again"
"$bin/quorel" --headless --frames 900 --data-dir "$work/again" --seed 5 --window 1136x640 \
  --trace "$work/again.jsonl" 2> "$work/again.err" || { cat "$work/again.err"; exit 1; }
python3 - "$work/again.jsonl" "$work/run.jsonl" <<'PY'
import json, sys
again = [json.loads(l) for l in open(sys.argv[1])]
first = [json.loads(l) for l in open(sys.argv[2])]
done = {e["row"] for e in first if e["event"] == "guide" and e["phase"] == "done"}
back = [e for e in again if e["event"] == "guide" and e["row"] in done]
assert not back, ("finished steps came back after a restart", back)
PY
echo ok
