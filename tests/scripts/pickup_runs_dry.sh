#!/usr/bin/env bash
# Level 102 played with fire held: the hero picks up the twin repeater, shoots it dry, and the
# attack button goes back to the fitted rifle, which goes on firing. The dry hand-back happens
# inside the repeater's own shot, so a sanitised build also checks that nothing there is used
# after it is gone.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fresh" && printf '{"guide_begin":true,"guide_list":""}' > "$work/fresh/settings.json"
{
  echo "300 key Right down"
  echo "300 key J down"
  for f in $(seq 310 30 2780); do echo "$f key Space down"; echo "$((f + 2)) key Space up"; done
} > "$work/keys.txt"
status=0
"$bin/quorel" --headless --frames 2800 --seed 3 --level 102 --data-dir "$work/fresh" --script "$work/keys.txt" \
  --trace "$work/t.jsonl" 2> "$work/err.txt" || status=$?
if [ "$status" -ne 0 ]; then
  head -40 "$work/err.txt"
  echo "the run ended with status $status"
  exit 1
fi

python3 - "$work/t.jsonl" <<'PY'
import json, sys
labels = [e["label"] for e in map(json.loads, open(sys.argv[1])) if e["event"] == "ammo"]
# The repeater comes with one magazine of 60 and no reserve.
assert "60/0" in labels, labels
picked = labels.index("60/0")
assert "0/0" in labels[picked:], labels[picked:]
dry = labels.index("0/0", picked)
after = labels[dry + 1:]
assert after, "nothing after the repeater ran dry"
loaded, reserve = map(int, after[0].split("/"))
assert reserve > 0, ("the rifle's label follows", after[:3])
# The rifle is reloaded and fires again.
fired = [l for l in after[1:] if int(l.split("/")[1]) < reserve]
assert len(fired) >= 3, after
PY
echo ok
