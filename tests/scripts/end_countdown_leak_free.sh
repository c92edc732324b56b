#!/usr/bin/env bash
# A run stopped by --frames while the level's end countdown runs (hit numbers and other
# one-shot effects still playing) leaves the sanitizer build without a leak report.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "${QUOREL_SOURCE:?}/tests/scripts/lib/fight"
fight 300 14900 > "$work/script.txt"
run() { # data folder, frames, trace
  mkdir -p "$1"
  printf '{"guide_begin": true, "guide_list": ""}' > "$1/settings.json"
  "$bin/quorel" --headless --frames "$2" --seed 7 --script "$work/script.txt" --trace "$3" --data-dir "$1"
}
# The first run finds the kill that starts the countdown.
ASAN_OPTIONS=detect_leaks=0 run "$work/d1" 15000 "$work/t1.jsonl" 2> "$work/err1.txt" || { cat "$work/err1.txt"; exit 1; }
stop=$(python3 - "$work/t1.jsonl" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
end = [e for e in events if e["event"] == "level_end"]
kills = [e for e in events if e["event"] == "kill" and e["frame"] <= end[0]["frame"]] if end else []
assert end and end[0]["win"] and kills, "level 101 is won by its kills"
assert end[0]["frame"] - kills[-1]["frame"] >= 10, (kills[-1], end[0])
print(kills[-1]["frame"] + 5)
PY
)
set +e
ASAN_OPTIONS=detect_leaks=1 run "$work/d2" "$stop" "$work/t2.jsonl" > "$work/out.txt" 2>&1
rc=$?
set -e
if grep -q "LeakSanitizer" "$work/out.txt" || [ $rc -ne 0 ]; then
  echo "stopped at frame $stop: exit $rc"; grep -A12 "leak of" "$work/out.txt" | head -60; exit 1
fi
if grep -q '"level_end"' "$work/t2.jsonl"; then echo "the level ended before frame $stop"; exit 1; fi
echo ok
