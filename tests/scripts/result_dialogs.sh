#!/usr/bin/env bash
# Level 101 played to its two ends, headless: a fight to the win opens the victory
# dialog; standing still until the clock runs out opens the failure dialog, whose "give up"
# shows the replay and return choices, and "return" before the first level is passed
# replays it.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The tutorial is done: its steps would pause the level (the tutorial's own run is guide_first_play).
mkdir -p "$work/win" && printf '{"guide_begin":true,"guide_list":""}' > "$work/win/settings.json"
mkdir -p "$work/fail" && printf '{"guide_begin":true,"guide_list":""}' > "$work/fail/settings.json"
. "${QUOREL_SOURCE:?}/tests/scripts/lib/fight"
fight 280 3010 > "$work/walk.txt"
# The dialog is centred on the 1136 x 640 design: "give up", then "return".
printf '11200 down 568 190\n11203 up 568 190\n11260 down 688 220\n11263 up 688 220\n' > "$work/fail.txt"

"$bin/quorel" --headless --frames 3410 --script "$work/walk.txt" --data-dir "$work/win" --seed 5 \
  --window 1136x640 --screenshot 3400:"$work/win.png" --trace "$work/win.jsonl" 2> "$work/win.err"
"$bin/quorel" --headless --frames 11300 --script "$work/fail.txt" --data-dir "$work/fail" --seed 5 \
  --window 1136x640 --screenshot 11150:"$work/fail.png" --screenshot 11240:"$work/choices.png" \
  --trace "$work/fail.jsonl" 2> "$work/fail.err"
for png in win fail choices; do test -s "$work/$png.png" || { echo "no $png screenshot"; exit 1; }; done
if grep -q 'layout file not found\|cannot be shown' "$work/win.err" "$work/fail.err"; then
  cat "$work/win.err" "$work/fail.err"; exit 1
fi

python3 - "$work/win.jsonl" "$work/fail.jsonl" <<'PY'
import json, sys
win = [json.loads(l) for l in open(sys.argv[1])]
fail = [json.loads(l) for l in open(sys.argv[2])]
ends = [e for e in win if e["event"] == "level_end"]
assert len(ends) == 1 and ends[0]["win"], ends
dialogs = [e for e in win if e["event"] == "dialog"]
assert [d["name"] for d in dialogs] == ["victory"], dialogs
assert dialogs[0]["stars"] == ends[0]["stars"], (dialogs, ends)

ends = [e for e in fail if e["event"] == "level_end"]
assert len(ends) == 1 and not ends[0]["win"], ends
dialogs = [e for e in fail if e["event"] == "dialog"]
assert [d["name"] for d in dialogs] == ["fuhuo"], dialogs
assert dialogs[0]["frame"] == ends[0]["frame"], (dialogs, ends)
assert dialogs[0]["cause"] == ends[0]["cause"] == "time", ("the clock ended the run", dialogs, ends)
after = [e["name"] for e in fail if e["event"] == "scene" and e["frame"] >= 11260]
assert after[:1] == ["CLoadRessLayer"], ("return on the first level replays it", after)
PY
echo ok
