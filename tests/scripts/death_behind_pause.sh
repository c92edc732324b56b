#!/usr/bin/env bash
# Level 101 headless with no input: the clock runs out, and the pause dialog opens while
# the hero falls. Resumed, the level fails as it would have without the pause: the fail
# dialog opens once, after the resume.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/play.txt" <<'EOF2'
11090 key Escape down
11092 key Escape up
11200 key Escape down
11202 key Escape up
EOF2
mkdir -p "$work/data"
printf '{"guide_begin":true,"guide_list":""}' > "$work/data/settings.json"
"$bin/quorel" --headless --frames 11500 --level 101 --seed 5 --data-dir "$work/data" --script "$work/play.txt" \
  --trace "$work/trace.jsonl" 2> "$work/err" || { cat "$work/err"; exit 1; }
python3 - "$work/trace.jsonl" <<'PY'
import json, sys
ev = [json.loads(l) for l in open(sys.argv[1])]
def at(kind, name=None):
    return [e["frame"] for e in ev if e["event"] == kind and (name is None or e.get("name") == name)]
paused, resumed = at("dialog", "shezhi1"), at("button", "doRegame")
# The trace counts frames from 0, the script from 1.
assert len(paused) == 1 and 11088 <= paused[0] <= 11090, paused
assert len(resumed) == 1 and 11198 <= resumed[0] <= 11200, resumed
hero = [e for e in ev if e["event"] == "hero" and paused[0] < e["frame"] < resumed[0]]
assert hero and all(e["paused"] for e in hero), "paused behind the dialog"
assert len(at("hero_died")) == 1, at("hero_died")
ends = [e for e in ev if e["event"] == "level_end"]
assert len(ends) == 1, ("the level ends once", ends)
assert ends[0]["win"] is False and ends[0]["frame"] >= resumed[0], ends
fails = at("dialog", "fuhuo")
assert len(fails) == 1 and fails[0] >= resumed[0], ("the fail dialog after the resume", fails)
PY
echo ok
