#!/usr/bin/env bash
# A recorded run replays as the same game. A scripted run through level 101 (keys, a tap on
# the pause button and its resume, a lost focus) is recorded with --record; the recording,
# given to --script with nothing else, plays the same trace to the same level_end hash. A
# run in a window (SDL's dummy driver) replays headless the same way, its frame times left
# out of the game. A recording refuses a command line that would play another game.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fresh() { rm -rf "$work/$1"; mkdir -p "$work/$1"; printf '{"guide_begin": true, "guide_list": ""}' > "$work/$1/settings.json"; }
{
  echo "300 key Right down"
  echo "300 key J down"
  for f in $(seq 330 90 3900); do
    echo "$f key Space down"
    echo "$((f + 6)) key Space up"
  done
  # The pause button (design units on a 1136 x 640 screen), then the dialog's resume.
  echo "700 down 400 592"
  echo "703 up 400 592"
  echo "760 key Escape down"
  echo "762 key Escape up"
  echo "900 lifecycle focus_lost"
  echo "960 key Escape down"
  echo "962 key Escape up"
} > "$work/play.txt"

fresh a
"$bin/quorel" --headless --frames 4000 --seed 11 --level 101 --data-dir "$work/a" --script "$work/play.txt" \
  --trace "$work/a.jsonl" --record "$work/rec.txt" 2> "$work/err.txt" || { cat "$work/err.txt"; exit 1; }
head -1 "$work/rec.txt" | grep -qx '# recorded: seed 11 window 1136x640 level 101' ||
  { echo "header: $(head -1 "$work/rec.txt")"; exit 1; }
fresh b
"$bin/quorel" --headless --frames 4000 --data-dir "$work/b" --script "$work/rec.txt" --trace "$work/b.jsonl" \
  2> "$work/err.txt" || { cat "$work/err.txt"; exit 1; }

python3 - "$work/a.jsonl" "$work/b.jsonl" "$work/rec.txt" <<'PY'
import json, sys
a = [json.loads(l) for l in open(sys.argv[1])]
b = [json.loads(l) for l in open(sys.argv[2])]
ends = [e for e in a if e["event"] == "level_end"]
assert len(ends) == 1, ends
names = {e["event"] for e in a}
# The run met what it was meant to: the pause dialog, the lost focus and kills.
assert {"dialog", "lifecycle", "kill"} <= names, names
assert any(e["event"] == "lifecycle" and e["name"] == "focus_lost" for e in a)
assert a == b, next(("%s != %s" % (x, y) for x, y in zip(a, b) if x != y), "lengths %d %d" % (len(a), len(b)))
lines = [l.split() for l in open(sys.argv[3]) if not l.startswith("#")]
assert ["900", "lifecycle", "focus_lost"] in lines, lines[:20]
assert ["700", "down", "400", "592"] in lines, lines[:20]
print("replayed %d events to %s" % (len(b), ends[0]["hash"]))
PY

# The same seed, size and level are taken from the recording; others are refused.
for bad in "--seed 12" "--window 1920x1080" "--level 102"; do
  set +e
  # shellcheck disable=SC2086
  "$bin/quorel" --headless --frames 10 --data-dir "$work/b" --script "$work/rec.txt" $bad 2> "$work/err.txt"
  rc=$?
  set -e
  [ $rc -eq 2 ] || { echo "$bad with the recording: exit $rc"; exit 1; }
  grep -q "recorded with ${bad%% *}" "$work/err.txt" || { echo "$bad:"; cat "$work/err.txt"; exit 1; }
done
set +e
"$bin/quorel" --headless --frames 10 --data-dir "$work/b" --record "$work" 2> "$work/err.txt"
rc=$?
set -e
[ $rc -eq 2 ] && grep -q "folder" "$work/err.txt" || { echo "--record into a folder: exit $rc"; cat "$work/err.txt"; exit 1; }

# A window's frames last what they last; the game sees one interval each all the same.
fresh w
SDL_VIDEODRIVER=dummy "$bin/quorel" --frames 700 --seed 5 --data-dir "$work/w" --script "$work/play.txt" \
  --trace "$work/w.jsonl" --record "$work/wrec.txt" 2> "$work/err.txt" || { cat "$work/err.txt"; exit 1; }
fresh h
"$bin/quorel" --headless --frames 700 --data-dir "$work/h" --script "$work/wrec.txt" --trace "$work/h.jsonl" \
  2> "$work/err.txt" || { cat "$work/err.txt"; exit 1; }
python3 - "$work/w.jsonl" "$work/h.jsonl" <<'PY'
import json, sys
# The window draws every frame; the headless run none: drawing aside, the same game.
w = [json.loads(l) for l in open(sys.argv[1]) if '"render"' not in l]
h = [json.loads(l) for l in open(sys.argv[2]) if '"render"' not in l]
assert any(e["event"] == "kill" for e in w) or any(e["event"] == "ammo" for e in w), w
assert w == h, next(("%s != %s" % (x, y) for x, y in zip(w, h) if x != y), "lengths %d %d" % (len(w), len(h)))
PY
echo ok
