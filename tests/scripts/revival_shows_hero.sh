#!/usr/bin/env bash
# Level 101 headless: the hero walks into the first pit, the fail dialog's revive button
# brings it back, and it fights on. The revived hero is drawn: the trace says so from the
# revival on, and the screenshots show its colours where the trace puts it, as much as
# before the fall.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Design units on the 1136 x 640 design: the fail dialog's revive button.
cat > "$work/play.txt" <<'EOF2'
281 key Right down
995 down 568 270
998 up 568 270
1009 key Right down
1009 key J down
EOF2
out="${QUOREL_SHOTS:-$work}"
mkdir -p "$work/data"
printf '{"guide_begin":true,"guide_list":""}' > "$work/data/settings.json"
# Screenshot frames are multiples of 30: the trace places the hero on each of them.
"$bin/quorel" --headless --frames 1260 --level 101 --seed 5 --data-dir "$work/data" --script "$work/play.txt" \
  --screenshot 900:"$out/revival_before.png" --screenshot 1110:"$out/revival_after.png" \
  --screenshot 1260:"$out/revival_later.png" --trace "$work/trace.jsonl" 2> "$work/err" || { cat "$work/err"; exit 1; }
PYTHONPATH="$here/lib" python3 - "$work/trace.jsonl" "$out" <<'PY'
import json, sys
from pngread import png

trace = [json.loads(l) for l in open(sys.argv[1])]
out = sys.argv[2]
died = [e["frame"] for e in trace if e["event"] == "hero_died"]
assert len(died) == 1 and 900 < died[0] < 994, died
assert [e["name"] for e in trace if e["event"] == "dialog"] == ["fuhuo"], "one fall, one fail dialog"
heroes = [e for e in trace if e["event"] == "hero"]
for e in heroes:
    for key in ("x", "y", "sx", "sy", "hp", "section"):
        assert isinstance(e[key], int), (key, e)
    assert isinstance(e["visible"], bool) and isinstance(e["paused"], bool), e
frames = [e["frame"] for e in heroes]
assert all(f % 30 == 0 or a != b for f, a, b in
           zip(frames[1:], [e["visible"] for e in heroes], [e["visible"] for e in heroes[1:]])), \
    "off the 30-frame beat only when the hero shows or hides"
before = [e for e in heroes if e["frame"] < died[0] - 30]
assert before and all(e["visible"] for e in before), "drawn before the fall"
dead = [e for e in heroes if died[0] <= e["frame"] <= 990]
assert dead and not any(e["visible"] for e in dead) and all(e["paused"] for e in dead), dead
after = [e for e in heroes if e["frame"] >= 1000]
assert len(after) >= 8 and all(not e["paused"] for e in after), after
assert all(e["visible"] for e in after), [e for e in after if not e["visible"]][:3]
revived = [e for e in heroes if e["frame"] > 990][0]
assert revived["visible"] and revived["hp"] == 550, ("revived drawn and with full hit points", revived)

# The hero's own colours (its blue shirt and trousers, yellow hair, dark blue boots) in a
# box around where the trace puts it: as many after the revival as before the fall.
palette = [(0x2f, 0x86, 0xea), (0x1d, 0x56, 0xaa), (0xff, 0xd2, 0x3a), (0x2d, 0x36, 0x54)]
at = {e["frame"]: e for e in heroes}
def hero_pixels(frame, name):
    w, h, bpp, rows = png(f"{out}/{name}.png")
    e, n = at[frame], 0
    for y in range(e["sy"] - 70, e["sy"] + 70):
        py = int((640 - y) * h / 640)
        if not 0 <= py < h: continue
        for x in range(e["sx"] - 45, e["sx"] + 45):
            px = int(x * w / 1136)
            if not 0 <= px < w: continue
            p = rows[py][px * bpp:px * bpp + 3]
            n += any(all(abs(p[k] - c[k]) < 24 for k in range(3)) for c in palette)
    return n
seen = hero_pixels(900, "revival_before")
assert seen > 600, ("the hero's colours before the fall", seen)
for frame, name in ((1110, "revival_after"), (1260, "revival_later")):
    n = hero_pixels(frame, name)
    assert n > seen // 2, (name, "the hero is not drawn", n, "of", seen)
PY
echo ok
