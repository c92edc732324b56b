#!/usr/bin/env bash
# Level 101 headless: the hero stands among the first soldiers, who wear it down. Behind the
# pause dialog for 600 frames, and then behind the open weapon switcher for 600 more, no
# blow lands; after each resume the fight goes on.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/play.txt" <<'EOF2'
280 key Right down
540 key Right up
900 key Escape down
901 key Escape up
1500 key Escape down
1501 key Escape up
1800 key Q down
1801 key Q up
2400 key Q down
2401 key Q up
EOF2
mkdir -p "$work/data"
printf '{"guide_begin":true,"guide_list":""}' > "$work/data/settings.json"
"$bin/quorel" --headless --frames 2700 --level 101 --seed 5 --data-dir "$work/data" --script "$work/play.txt" \
  --trace "$work/trace.jsonl" 2> "$work/err" || { cat "$work/err"; exit 1; }
python3 - "$work/trace.jsonl" <<'PY'
import json, sys
ev = [json.loads(l) for l in open(sys.argv[1])]
def at(kind, name=None):
    return [e for e in ev if e["event"] == kind and (name is None or e.get("name") == name)]
assert not at("level_end"), "the hero lives through it"
pause = [e["frame"] for e in at("dialog", "shezhi1")]
resume = [e["frame"] for e in at("button", "doRegame")]
switch = [(e["frame"], e["open"]) for e in at("dialog", "huanwuqi")]
assert len(pause) == 1 and len(resume) == 1, (pause, resume)
assert [o for f, o in switch] == [1, 0], switch
hero = at("hero")
def hp(frame):  # hit points traced last at or before `frame`
    return [e["hp"] for e in hero if e["frame"] <= frame][-1]
assert hp(pause[0]) < hp(600), "the soldiers fight the hero before the pause"
for start, end in ((pause[0], resume[0]), (switch[0][0], switch[1][0])):
    held = [e for e in hero if start < e["frame"] < end]
    assert len(held) >= 18 and all(e["paused"] for e in held), (start, end)
    assert len({e["hp"] for e in held}) == 1, ("blows landed in the pause", start, [e["hp"] for e in held])
    assert hp(end + 300) < hp(end), ("the fight goes on after the resume", start)
PY
echo ok
