#!/usr/bin/env bash
# The real SDL window (the X11 driver, not the dummy one) on a virtual display (Xvfb), played
# through the title, the hub's map, level 101, the victory dialog, the hub and out of the title
# with keys only, then with a virtual gamepad only (SDL's virtual joystick), which is pulled out
# during the level and plugged in again. The same journey as the headless keys_and_pad_only,
# in real time. Screenshots read from the window are kept in build*/window-shots/. Without an
# Xvfb that starts the test is skipped, saying why.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
shots="$bin/window-shots"
mkdir -p "$shots"

command -v Xvfb > /dev/null || { echo "SKIPPED: no Xvfb on this machine (scripts/setup installs the xvfb package)"; exit 77; }
# Xvfb picks a free display and writes its number to fd 3 once it is ready.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.txt" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "SKIPPED: Xvfb did not start:"; cat "$work/xvfb.txt"; exit 77; }
display=":$(head -n1 "$work/display")"

source "${QUOREL_SOURCE:?}/tests/scripts/lib/keys_journey.sh"
data="$work/data"
keys_journey_data "$bin" "$data" "$work"
keys_journey_inputs "$work"

for run in keys pad; do
  cp -r "$data" "$work/$run"
  # SDL_VIDEODRIVER=x11 alone: the window is on the display or the run fails. The X client
  # libraries SDL loads and unloads again keep a little memory the leak checker cannot name;
  # the game's own paths are leak-checked by the headless run of the same journey.
  env -u WAYLAND_DISPLAY DISPLAY="$display" SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0 \
    "$bin/quorel" --frames 4700 --data-dir "$work/$run" --seed 7 --window 1136x640 \
    --script "$work/$run.txt" --trace "$work/$run.jsonl" \
    --screenshot 330:"$shots/$run-title.png" --screenshot 705:"$shots/$run-hub.png" \
    --screenshot 1500:"$shots/$run-level.png" --screenshot 3850:"$shots/$run-victory.png" \
    --screenshot 4050:"$shots/$run-hub-after.png" 2> "$work/$run-err.txt" ||
    { echo "the $run run failed"; cat "$work/$run-err.txt"; exit 1; }
done

keys_journey_check "$work"
# The pictures are the window's: full size, and not one flat colour.
python3 - "$shots" "${QUOREL_SOURCE}/tests/scripts/lib" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
import pngread
for run in ("keys", "pad"):
    for name in ("title", "hub", "level", "victory", "hub-after"):
        path = "%s/%s-%s.png" % (sys.argv[1], run, name)
        w, h, bpp, rows = pngread.png(path)
        assert (w, h) == (1136, 640), (path, w, h)
        colours = {row[i:i + 3] for row in rows[::40] for i in range(0, len(row), bpp * 37)}
        assert len(colours) > 16, (path, "nearly one colour")
print("ok")
PY
