#!/usr/bin/env bash
# The victory dialog's first tutorial step drawn at two frame sizes, with its rectangular
# hole as shipped and with a circular one: inside the hole the dialog looks as it does
# without the tutorial, around it the screen is darkened.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
bin="${QUOREL_BINARY_DIR:?}"
res="${QUOREL_RESOURCES:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A fight through level 101 to the victory dialog (tests/scripts/lib/fight).
. "${QUOREL_SOURCE:?}/tests/scripts/lib/fight"
fight 280 3010 > "$work/walk.txt"

# The same tutorial with a circle around the "play again" button.
cp -r "$res" "$work/circle"
"$bin/quorel-tool" unscramble "$res/data/guide.csv" "$work/guide.csv"
python3 - "$work/guide.csv" "$work/victory_rows" <<'PY'
import sys
rows = open(sys.argv[1], newline="").read().split("\r\n")
out, victory = [], []
for i, r in enumerate(rows):
    if r.startswith("xingxing,"):
        assert r.endswith(",1"), r
        r = r[:-1] + "0"
    if r.startswith(("xingxing,", "win_next,")):
        victory.append(str(i - 2))  # data rows count from 1 after the three header lines
    out.append(r)
open(sys.argv[1], "w", newline="").write("\r\n".join(out))
open(sys.argv[2], "w").write("^".join(victory))
PY
"$bin/quorel-tool" scramble "$work/guide.csv" "$work/circle/data/guide.csv"

shot() { # $1 name, $2 size, $3 resources, $4 tutorial done (1) or only the victory's steps left (0)
  mkdir -p "$work/$1"
  left=""
  if [ "$4" = 0 ]; then left=$(cat "$work/victory_rows"); fi
  printf '{"guide_begin":true,"guide_list":"%s"}' "$left" > "$work/$1/settings.json"
  "$bin/quorel" --headless --frames 3810 --script "$work/walk.txt" --data-dir "$work/$1" --seed 5 \
    --window "$2" --resources "$3" --screenshot 3800:"$work/$1.png" --trace "$work/$1.jsonl" 2> "$work/$1.err" ||
    { cat "$work/$1.err"; exit 1; }
}
for size in 1136x640 1920x1080; do
  shot "plain-$size" "$size" "$res" 1
  shot "rect-$size" "$size" "$res" 0
  shot "circle-$size" "$size" "$work/circle" 0
  PYTHONPATH="$here/lib" python3 - "$work" "$size" <<'PY'
import json, sys
from pngread import png
work, size = sys.argv[1], sys.argv[2]

def shown(name):
    trace = [json.loads(l) for l in open(f"{work}/{name}-{size}.jsonl")]
    steps = [e for e in trace if e["event"] == "guide"]
    assert [(e["step"], e["phase"]) for e in steps] == [("xingxing", "shown")], steps
    return steps[0]

images = {n: png(f"{work}/{n}-{size}.png") for n in ("plain", "rect", "circle")}
w, h, bpp, _ = images["plain"]
def light(name, x, y):  # design point -> brightness of the pixel under it
    _, _, bpp, rows = images[name]
    px, py = int(x * w / 1136), int((640 - y) * h / 640)
    p = rows[py][px * bpp:px * bpp + 3]
    return sum(p) / 3

step = shown("rect")
assert shown("circle")["frame"] == step["frame"]
assert not [e for e in map(json.loads, open(f"{work}/plain-{size}.jsonl")) if e["event"] == "guide"]
x, y = step["x"], step["y"]
far = (60, 600)
inside = (x, y)
ring = (x - 80, y + 60)  # in the circle (radius 110), outside the 220 x 66 square
for name in ("rect", "circle"):
    assert abs(light(name, *inside) - light("plain", *inside)) < 8, (name, "the hole is darkened")
    assert light(name, *far) < 0.5 * light("plain", *far) + 4, (name, "the screen is not darkened")
assert light("rect", *ring) < 0.5 * light("plain", *ring) + 4, "the square hole reaches past its button"
assert abs(light("circle", *ring) - light("plain", *ring)) < 8, "the circle's hole is not round"
PY
done
mkdir -p "${QUOREL_GUIDE_SHOTS:-$work/keep}"
cp "$work"/rect-*.png "$work"/circle-*.png "${QUOREL_GUIDE_SHOTS:-$work/keep}/"
echo ok
