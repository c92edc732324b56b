#!/usr/bin/env bash
# A new player on a keyboard plays level 101 to the hub doing what each tutorial step says:
# every step in the level names its key, that key completes the step and does what the step
# promises (J held fires the gun, K strikes), and the player has a few seconds of play after
# each step before the next one darkens the screen. The steps of the victory dialog and the
# hub, which have no keys, are clicked. The run is built up step by step as in the first
# play: the game is deterministic for a seed and input.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=5000
# A fight through the level (tests/scripts/lib/fight): its arenas hold the way until their
# waves are dead. Each turn presses the keys afresh, as a new section wants.
. "${QUOREL_SOURCE:?}/tests/scripts/lib/fight"
fight 270 4400 > "$work/script.txt"

play() {
  rm -rf "$work/run"
  "$bin/quorel" --headless --frames "$frames" --script "$work/script.txt" --data-dir "$work/run" --seed 5 \
    --window 1136x640 --trace "$work/run.jsonl" 2> "$work/run.err" || { cat "$work/run.err"; exit 1; }
}

for pass in $(seq 1 24); do
  play
  python3 - "$work/run.jsonl" "$work/script.txt" "$work/answered" <<'PY' || break
import json, os, re, sys
trace = [json.loads(l) for l in open(sys.argv[1])]
answered = int(open(sys.argv[3]).read()) if os.path.exists(sys.argv[3]) else 0
shown = [e for e in trace if e["event"] == "guide" and e["phase"] == "shown"]
if len(shown) <= answered:
    sys.exit(1)  # nothing new: followed as far as the tutorial goes
s = shown[answered]
f = s["frame"]
done = [e for e in trace if e["event"] == "guide" and e["phase"] == "done" and e["row"] == s["row"]
        and e["frame"] < f + 10]
keys = re.findall(r"\b(Left|Right|Space|Q|J|K|E|R|[1-4])\b", s.get("caption", ""))
with open(sys.argv[2], "a") as out:
    if done:
        pass  # the walk's own keys did it at once
    elif keys:
        key = "Right" if "Right" in keys else keys[0]
        hold = 90 if key == "J" else 3
        out.write(f"{f + 10} key {key} down\n{f + 10 + hold} key {key} up\n")
        if key == "Q":  # the weapon panel opened: a look, and it is closed again
            out.write(f"{f + 80} key Q down\n{f + 83} key Q up\n")
    else:
        x, y = s["x"], s["y"]
        out.write(f"{f + 10} down {x} {y} 3\n{f + 13} up {x} {y} 3\n")
        if s["step"] in ("win_next", "map_in"):
            out.write(f"{f + 40} down {x} {y} 3\n{f + 43} up {x} {y} 3\n")
open(sys.argv[3], "w").write(str(answered + 1))
PY
done

python3 - "$work/run.jsonl" "$work/script.txt" <<'PY'
import json, re, sys
trace = [json.loads(l) for l in open(sys.argv[1])]
script = [l.split() for l in open(sys.argv[2]) if l.strip()]
guide = [e for e in trace if e["event"] == "guide"]
shown = [e for e in guide if e["phase"] == "shown"]
done = {e["row"]: e for e in guide if e["phase"] == "done"}
assert [e["row"] for e in shown if e["row"] not in done] == [], ("a step was left on screen", shown)
level_steps = ("guide_move", "guide_gun", "guide_attack", "guide_skill", "guide_jiaxue", "guide_dazhao", "guide_jump", "tanchu")
end = next(e["frame"] for e in trace if e["event"] == "level_end")
in_level = [e for e in shown if e["frame"] < end]
assert {"guide_move", "guide_gun", "guide_attack", "guide_jump"} <= {e["step"] for e in in_level}, in_level
for s in in_level:
    assert s["step"] in level_steps, s
    keys = re.findall(r"\b(Left|Right|Space|Q|J|K|E|R|[1-4])\b", s.get("caption", ""))
    assert keys, ("the caption names no key", s)
    d = done[s["row"]]
    # A scripted event comes before its frame's step, which the trace counts as the last one.
    pressed = {l[2] for l in script if l[1] == "key" and l[3] == "down" and int(l[0]) == d["frame"] + 1}
    assert pressed & set(keys), ("the step was not done by the key its caption names", s, d, pressed)
# What a step asks for happens before the next one darkens the screen.
def after(step, event):
    s = next((e for e in in_level if e["step"] == step), None)
    if s is None:
        return
    d = done[s["row"]]["frame"]
    nxt = min([e["frame"] for e in shown if e["frame"] > d] + [10**9])
    seen = [e for e in trace if e["event"] == event and d <= e["frame"] < nxt]
    assert seen, (step, "its", event, "did not come before the next step", d, nxt)
after("guide_attack", "ammo")
# Q, as the gun step says, opens the weapon panel.
gun = next((e for e in in_level if e["step"] == "guide_gun"), None)
assert gun, in_level
opened = [e["frame"] for e in trace if e["event"] == "dialog" and e.get("name") == "huanwuqi" and e.get("open") == 1]
assert done[gun["row"]]["frame"] in opened, (gun, opened)
after("guide_skill", "strike")
# Time to try each lesson: two seconds of play between a step done and the next one shown.
for a, b in zip(in_level, in_level[1:]):
    gap = b["frame"] - done[a["row"]]["frame"]
    assert gap >= 120 or (a["step"], b["step"]) == ("guide_gun", "tanchu"), ("no time to try", a, b, gap)
ends = [e for e in trace if e["event"] == "level_end"]
assert len(ends) == 1 and ends[0]["win"], ends
assert [e["name"] for e in trace if e["event"] == "scene"][-1] == "CUIInteractiveScene"
print("steps:", " ".join(e["step"] for e in shown))
PY
echo ok
