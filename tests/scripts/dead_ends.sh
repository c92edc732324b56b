#!/usr/bin/env bash
# A store that cannot be used: after the logo the problem is on screen (not only on
# standard error) and a key leads out.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data="$work/data"
mkdir -p "$data/serverdata.db" # a folder where the store file should be

printf '330 key Escape down\n331 key Escape up\n' > "$work/keys.txt"
set +e
"$bin/quorel" --headless --frames 2000 --data-dir "$data" --seed 1 --window 1136x640 \
  --screenshot 320:"$work/problem.png" --screenshot 1999:"$work/late.png" \
  --script "$work/keys.txt" --trace "$work/trace.jsonl" 2> "$work/err.txt"
set -e
test -s "$work/problem.png" || { echo "no screenshot"; cat "$work/err.txt"; exit 1; }
if [ -n "${QUOREL_KEEP_SHOTS:-}" ]; then cp "$work/problem.png" "$QUOREL_KEEP_SHOTS/dead_end_store.png"; fi
# The late picture is never taken: the key ended the run.
grep -q 'the run ended at frame 331' "$work/err.txt" || { echo "the key did not end the run"; cat "$work/err.txt"; exit 1; }
python3 - "$work/trace.jsonl" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
shown = [e for e in events if e["event"] == "problem"]
assert len(shown) == 1, events[-5:]
assert "serverdata.db" in shown[0]["text"], shown
assert shown[0]["frame"] < 320, shown
PY
# Without the key the run ends at --frames, and not as a clean run.
set +e
"$bin/quorel" --headless --frames 400 --data-dir "$data" --seed 1 2> /dev/null
rc=$?
set -e
[ $rc -eq 1 ] || { echo "a dead end exited $rc, not 1"; exit 1; }
echo ok
