#!/usr/bin/env bash
# The first start, headless: the logo shows, the settings get a player id and the tutorial
# progress, and two runs with the same seed and input write the same trace.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/quorel" --headless --frames 150 --data-dir "$work/d1" --seed 7 \
  --screenshot 120:"$work/logo.png" --trace "$work/t1.jsonl"
test -s "$work/logo.png" || { echo "no screenshot written"; exit 1; }
python3 - "$work/d1/settings.json" <<'PY'
import json, sys
s = json.load(open(sys.argv[1]))
assert 1 <= s["ssid"] <= 999999, s
assert s["guide_begin"] is True, s
PY
grep -q '"name":"CUIQuorelLogoScene"' "$work/t1.jsonl" || { echo "no logo scene in trace"; cat "$work/t1.jsonl"; exit 1; }

printf '10 down 480 320\n12 up 480 320\n30 key Space down\n31 key Space up\n' > "$work/input.txt"
for run in a b; do
  "$bin/quorel" --headless --frames 300 --data-dir "$work/det-$run" --seed 42 \
    --script "$work/input.txt" --trace "$work/det-$run.jsonl"
done
cmp "$work/det-a.jsonl" "$work/det-b.jsonl" || { echo "traces differ for the same seed and input"; exit 1; }
echo ok
