#!/usr/bin/env bash
# The trace as docs/host.md tells it: every event the code writes is listed there, and the
# HUD's controls are traced by what the player calls them (the control's own name beside).
set -eu
bin="${QUOREL_BINARY_DIR:?}"
src="${QUOREL_SOURCE:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$src" <<'PY'
import glob, re, sys
src = sys.argv[1]
doc = open(src + "/docs/host.md").read()
written = set()
for path in glob.glob(src + "/Classes/*.cpp") + glob.glob(src + "/app/*.cpp") + glob.glob(src + "/engine/**/*.cpp", recursive=True):
    text = open(path).read()
    written |= set(re.findall(r'\["event"\]\s*=\s*"(\w+)"', text))
    written |= set(re.findall(r'TraceEvent\("(\w+)"', text))
assert len(written) >= 15, sorted(written)
missing = sorted(e for e in written if "`%s`" % e not in doc and '"event":"%s"' % e not in doc)
assert not missing, "events the trace writes that docs/host.md does not list: %s" % missing
PY

# Level 101 with the tutorial done: each HUD control tapped once (1136 x 640: move pad
# (143, 94), jump (W - 56, 228), attack (W - 86, 80), skill (W - 186, 200), the medical kit
# (50, H / 2 + 100), the bomb (W - 230, 68)).
tap() { printf '%d down %s %s\n%d up %s %s\n' "$1" "$2" "$3" $(($1 + 3)) "$2" "$3"; }
{
  tap 300 213 94
  tap 320 1080 228
  tap 340 1050 80
  tap 360 950 200
  tap 380 50 420
  tap 400 906 68
} > "$work/taps.txt"
mkdir -p "$work/data"
echo '{"guide_begin": true, "guide_list": ""}' > "$work/data/settings.json"
"$bin/quorel" --headless --frames 450 --seed 4 --window 1136x640 --data-dir "$work/data" \
  --script "$work/taps.txt" --trace "$work/t.jsonl" 2> "$work/err.txt" || { cat "$work/err.txt"; exit 1; }
python3 - "$work/t.jsonl" <<'PY'
import json, sys
events = [json.loads(l) for l in open(sys.argv[1])]
downs = [(e["name"], e["control"], e.get("item")) for e in events if e["event"] == "button" and e["touch"] == "down"]
want = [("move", "m_btn_move", None), ("jump", "m_btn_jump", None), ("fire", "m_btn_attack", None),
        ("skill", "m_btn_skill1", None), ("item", "m_btn_jiaxue", 1), ("item", "m_btn_dazhao", 2)]
assert downs == want, downs
PY
echo ok
