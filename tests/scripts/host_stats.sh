#!/usr/bin/env bash
# --stats-every N: a sample every N frames, after the frame, in the trace or (without one) on
# standard error, each with every field a long run is judged by; the game plays the same.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/quorel" --headless --frames 305 --seed 4 --stats-every 100 --data-dir "$work/a" --trace "$work/with.jsonl" 2> "$work/a.err"
"$bin/quorel" --headless --frames 305 --seed 4 --data-dir "$work/b" --trace "$work/without.jsonl" 2> "$work/b.err"
"$bin/quorel" --headless --frames 305 --seed 4 --stats-every 100 --data-dir "$work/c" 2> "$work/c.err"
python3 - "$work" <<'PY'
import json, re, sys
work = sys.argv[1]
def events(name):
    return [json.loads(l) for l in open("%s/%s" % (work, name))]
fields = {"frames", "rss_kb", "wall_ns", "cpu_ns", "refs", "textures", "search_paths", "files"}
stats = [e for e in events("with.jsonl") if e["event"] == "stats"]
assert [e["frame"] for e in stats] == [100, 200, 300], [e["frame"] for e in stats]
for e in stats:
    assert set(e) - {"frame", "event"} == fields, e
    assert e["frames"] == 100 and e["rss_kb"] > 1000 and e["refs"] > 0 and e["files"] >= 3, e
    assert e["search_paths"] >= 1 and e["cpu_ns"] > 0 and e["wall_ns"] > 0, e
# The samples change nothing else in the run.
rest = lambda name: [e for e in events(name) if e["event"] != "stats"]
assert rest("with.jsonl") == rest("without.jsonl"), "the samples changed the run"
lines = [l for l in open(work + "/c.err") if l.startswith("quorel: frame ")]
assert [int(re.match(r"quorel: frame (\d+): ", l).group(1)) for l in lines] == [100, 200, 300], lines
for l in lines:
    assert set(json.loads(l.split(": ", 2)[2])) - {"event"} == fields, l
PY
echo ok
