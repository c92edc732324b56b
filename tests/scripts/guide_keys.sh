#!/usr/bin/env bash
# On a desktop the tutorial is followed with the keys too: a key that presses the control a
# step points at completes the step as a touch on its hole does, and does what the control
# does (Right runs on; J held fires the gun, the step that asked for it gone).
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() { # $1: script
  rm -rf "$work/data" && mkdir -p "$work/data"
  "$bin/quorel" --headless --frames 900 --seed 3 --script "$1" --trace "$work/t.jsonl" \
    --data-dir "$work/data" 2> "$work/err.txt" || { cat "$work/err.txt"; exit 1; }
}
printf '300 key Right down\n' > "$work/walk.txt"
run "$work/walk.txt"
fire=$(python3 - "$work/t.jsonl" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
print(next(e["frame"] for e in events if e["event"] == "guide" and e["step"] == "guide_attack"))
PY
)
{ cat "$work/walk.txt"; echo "$((fire + 10)) key J down"; echo "$((fire + 70)) key J up"; } > "$work/keys.txt"
run "$work/keys.txt"
python3 - "$work/t.jsonl" "$fire" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
fire = int(sys.argv[2])
steps = [(e["step"], e["phase"]) for e in events if e["event"] == "guide"]
assert steps[:4] == [("guide_move", "shown"), ("guide_move", "done"), ("guide_attack", "shown"),
                     ("guide_attack", "done")], steps
done = next(e["frame"] for e in events if e["event"] == "guide" and e["step"] == "guide_attack" and e["phase"] == "done")
assert done == fire + 9, ("J completed the step when pressed", fire, done)
ammo = [e for e in events if e["event"] == "ammo" and done <= e["frame"] <= fire + 70]
assert len(ammo) >= 2, ("the gun fired while J was held", ammo)
later = [e for e in events if e["event"] == "guide" and e["phase"] == "shown" and done < e["frame"] <= fire + 70]
assert not later, ("another step darkened the screen over the fire", later)
PY
echo ok
