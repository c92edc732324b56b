#!/usr/bin/env bash
# A fresh player goes from the logo into level 101; --level enters a level straight after
# the login and refuses one the tables do not hold. The screenshot shows the section.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The tutorial is done: its steps would pause the level (the tutorial's own run is guide_first_play).
mkdir -p "$work/fresh" && printf '{"guide_begin":true,"guide_list":""}' > "$work/fresh/settings.json"

"$bin/quorel" --headless --frames 420 --data-dir "$work/fresh" --seed 3 --window 1136x640 \
  --screenshot 400:"$work/level.png" --trace "$work/fresh.jsonl"
test -s "$work/level.png" || { echo "no level screenshot"; exit 1; }

# A player past level 101 would see the title; --level takes them into level 102 instead.
"$bin/quorel" --headless --frames 400 --data-dir "$work/fresh" --seed 3 --level 102 --trace "$work/level.jsonl"

python3 - "$work/fresh.jsonl" "$work/level.jsonl" "$work/level.png" <<'PY'
import json, struct, sys, zlib
def events(path):
    return [json.loads(l) for l in open(path)]
fresh = events(sys.argv[1])
scenes = [e["name"] for e in fresh if e["event"] == "scene"]
assert scenes == ["CUIQuorelLogoScene", "CLoadRessLayer", "CGameScene"], scenes
starts = [e for e in fresh if e["event"] == "level_start"]
assert starts and starts[0]["level"] == 101 and starts[0]["section"] == 1, starts
assert not [e for e in fresh if e["event"] == "level_error"], fresh[-3:]
asked = events(sys.argv[2])
outcome = [e for e in asked if e["event"] in ("level_start", "level_error")]
assert outcome, asked[-3:]
# Level 102 has no section files yet: refused naming them, or built once it has.
assert (outcome[0]["event"] == "level_start" and outcome[0]["level"] == 102) or \
    "scene_102_1" in outcome[0].get("message", ""), outcome

# The screenshot is not one flat colour: the section's layers are drawn.
data = open(sys.argv[3], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
w, h = struct.unpack(">II", data[16:24])
assert (w, h) == (1136, 640), (w, h)
pos, idat = 8, b""
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    if kind == b"IDAT":
        idat += data[pos + 8:pos + 8 + n]
    pos += 12 + n
pixels = zlib.decompress(idat)
assert len(set(pixels)) > 16, "the screenshot is nearly one colour"
PY

# A level the tables do not hold stops the host before anything runs.
set +e
"$bin/quorel" --headless --frames 10 --data-dir "$work/fresh" --level 999 2> "$work/err.txt"
rc=$?
set -e
test "$rc" = 2 || { echo "--level 999 gave exit code $rc"; cat "$work/err.txt"; exit 1; }
grep -q "level 999\|--level 999" "$work/err.txt" || { echo "no message naming the level"; cat "$work/err.txt"; exit 1; }
"$bin/quorel" --headless --frames 10 --data-dir "$work/fresh" --level abc 2> "$work/err2.txt" && exit 1
grep -q -- "--level" "$work/err2.txt" || { cat "$work/err2.txt"; exit 1; }
echo ok
