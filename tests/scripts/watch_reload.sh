#!/usr/bin/env bash
# --watch, headless, on copies of the resources and of the content folder: level 101 is paused
# (as when the editor takes the focus), and its map is saved three times while it runs: in the
# resource folder with one more soldier (the section is built again around the hero), in the
# content folder cut short (refused, named on standard error and in the trace, the section
# plays on), and whole again in the content folder with a wall where the hero stands (copied
# over the resource, built again, the hero at the start point). A TERM ends the run cleanly.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
src="${QUOREL_SOURCE:?}"
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cp -r "$bin/resources" "$work/res"
mkdir -p "$work/content/ress/scene" "$work/data"
cp "$src/content/ress/scene/scene_101_1.tmx" "$work/content/ress/scene/"
printf '{"guide_begin":true,"guide_list":""}' > "$work/data/settings.json"
printf '%s\n' "300 key Right down" "340 key Right up" "420 key Escape down" "421 key Escape up" > "$work/s.txt"
trace="$work/t.jsonl"
"$bin/quorel" --headless --watch --content "$work/content" --level 101 --seed 3 --resources "$work/res" \
  --data-dir "$work/data" --script "$work/s.txt" --trace "$trace" 2> "$work/err.txt" &
pid=$!

# Until the trace holds COUNT lines with TEXT; the run must still be going.
wait_for() {
  for _ in $(seq 1200); do
    [ "$(grep -c -- "$1" "$trace" 2>/dev/null || true)" -ge "$2" ] && return 0
    kill -0 "$pid" 2>/dev/null || { echo "the game ended before: $3"; cat "$work/err.txt"; exit 1; }
    sleep 0.1
  done
  echo "never seen: $3"; tail -3 "$trace"; cat "$work/err.txt"; exit 1
}
edit() { python3 - "$@" <<'PY'
import json, os, sys
what, path = sys.argv[1], sys.argv[2]
text = open(path).read()
if what == "soldier":
    # Saved as Tiled saves: a new file renamed over the old.
    text = text.replace('<objectgroup id="12" name="Monster">',
        '<objectgroup id="12" name="Monster">\n  <object id="90" name="1" type="0" x="2700" y="594" width="60" height="110"/>')
    open(path + ".new", "w").write(text)
    os.rename(path + ".new", path)
elif what == "cut":
    open(path, "w").write(text[: len(text) // 2])
elif what == "wall":
    hero = [json.loads(l) for l in open(sys.argv[4]) if '"event":"hero"' in l][-1]
    whole = open(sys.argv[3]).read()
    wall = '<object id="91" x="%d" y="480" width="120" height="220"/>' % (hero["x"] - 60)
    open(path, "w").write(whole.replace('<objectgroup id="3" name="Box">', '<objectgroup id="3" name="Box">\n  ' + wall))
PY
}
wait_for '"name":"shezhi1"' 1 "the pause dialog"
edit soldier "$work/res/ress/scene/scene_101_1.tmx"
wait_for '"event":"level_reload"' 1 "the rebuild after the resource's save"
edit cut "$work/content/ress/scene/scene_101_1.tmx"
wait_for '"event":"level_reload_error"' 1 "the refusal of the file cut short"
edit wall "$work/content/ress/scene/scene_101_1.tmx" "$src/content/ress/scene/scene_101_1.tmx" "$trace"
wait_for '"event":"level_reload"' 2 "the rebuild after the content's save"
wait_for '"event":"hero"' "$(( $(grep -c '"event":"hero"' "$trace") + 2 ))" "the level going on after it"
kill -TERM "$pid"
rc=0
wait "$pid" || rc=$?
pid=
test "$rc" = 0 || { echo "exit code $rc after TERM"; cat "$work/err.txt"; exit 1; }
cmp -s "$work/content/ress/scene/scene_101_1.tmx" "$work/res/ress/scene/scene_101_1.tmx" ||
  { echo "the content's save was not copied over the resource"; exit 1; }
grep -q "scene_101_1.tmx.*the section plays on as it was" "$work/err.txt" ||
  { echo "the refusal is not on standard error"; cat "$work/err.txt"; exit 1; }

python3 - "$trace" "$src/content/data/scenes_big.csv" <<'PY'
import csv, json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
rows = list(csv.reader(open(sys.argv[2], newline="")))
header = rows[0]
limit = next(float(r[header.index("time")]) for r in rows[3:] if r and r[0] == "101")
start = next(e for e in events if e["event"] == "level_start")
pause = next(e for e in events if e["event"] == "dialog" and e["name"] == "shezhi1")
reloads = [e for e in events if e["event"] == "level_reload"]
assert len(reloads) == 2, reloads
first, second = reloads
def hero_before(frame):
    return [e for e in events if e["event"] == "hero" and e["frame"] <= frame][-1]
# The first: the hero where it stood (it had walked right), behind the same pause, the clock
# where the pause stopped it, the new soldier built with the others.
stood = hero_before(first["frame"])
assert first["hero"] == "kept" and (first["x"], first["y"]) == (stood["x"], stood["y"]), (first, stood)
assert stood["x"] > 200, ("the hero had walked from the start", stood)
assert first["file"] == "ress/scene/scene_101_1.tmx" and first["paused"], first
assert abs(first["time_left"] - (limit - (pause["frame"] - start["frame"]) / 60.0)) < 0.1, (first, limit)
spawned = [e["x"] for e in events if e["event"] == "monster_spawn" and e["frame"] == first["frame"]]
assert 2730.0 in spawned and first["monsters"] == len(spawned) == 6, (spawned, first)
# The file cut short: refused naming it; the section played on.
fault = next(e for e in events if e["event"] == "level_reload_error")
assert "scene_101_1.tmx" in fault["message"] and fault["file"] == "ress/scene/scene_101_1.tmx", fault
assert first["frame"] < fault["frame"] < second["frame"]
# Whole again with a wall where the hero stood: built again, the hero at the start point.
assert second["hero"] == "start" and second["x"] == 140, second
assert not [e for e in events if e["event"] == "level_start" and e["frame"] > start["frame"]], "rebuilt in place"
life = [e["name"] for e in events if e["event"] == "lifecycle"]
assert life == ["quit"], life
print("ok")
PY
