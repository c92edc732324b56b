#!/usr/bin/env bash
# cmake --install into a temporary prefix: the game, its resources, a desktop entry and the
# icon in every hicolor size. The installed game, started from elsewhere with no flags for
# its folders, plays from its own resources and keeps its data under the XDG data home.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix with space"
cmake --install "$bin" --prefix "$prefix" > "$work/install.txt" || { cat "$work/install.txt"; exit 1; }

test -x "$prefix/bin/quorel" || { echo "no bin/quorel"; exit 1; }
for f in data/scenes_small.csv data/serverdata.db ress/logo.png ress/ui/startgame.ccbi; do
  test -s "$prefix/share/quorel/resources/$f" || { echo "no resources/$f"; exit 1; }
done
entry="$prefix/share/applications/quorel.desktop"
test -s "$entry" || { echo "no desktop entry"; exit 1; }
for line in '[Desktop Entry]' 'Type=Application' 'Name=Quorel' 'Exec=quorel' 'Icon=quorel' 'Categories=Game;ActionGame;'; do
  grep -qxF "$line" "$entry" || { echo "the desktop entry lacks $line"; cat "$entry"; exit 1; }
done
test -s "$prefix/share/icons/hicolor/scalable/apps/quorel.svg" || { echo "no scalable icon"; exit 1; }
python3 - "$prefix/share/icons/hicolor" <<'PY'
import struct, sys, zlib
root = sys.argv[1]
for n in (16, 22, 24, 32, 48, 64, 128, 256):
    path = "%s/%dx%d/apps/quorel.png" % (root, n, n)
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", path
    w, h, depth, colour = struct.unpack(">IIBB", data[16:26])
    assert (w, h) == (n, n), (path, w, h)
    assert (depth, colour) == (8, 6), (path, "8-bit RGBA", depth, colour)
    # Drawn, not blank: the middle row holds colour.
    idat, i = b"", 8
    while i < len(data):
        length, kind = struct.unpack(">I4s", data[i:i + 8])
        if kind == b"IDAT":
            idat += data[i + 8:i + 8 + length]
        i += 12 + length
    raw = zlib.decompress(idat)
    stride = n * 4 + 1
    middle = raw[(n // 2) * stride + 1:(n // 2 + 1) * stride]
    assert any(middle), path
PY

# Started from another folder, with an XDG data home of its own and neither --resources nor
# --data-dir: it reads the installed resources and makes its data folder there.
mkdir -p "$work/elsewhere" "$work/xdg"
( cd "$work/elsewhere" && XDG_DATA_HOME="$work/xdg" "$prefix/bin/quorel" --headless --frames 300 --seed 1 \
    --trace "$work/t.jsonl" ) 2> "$work/err.txt" || { cat "$work/err.txt"; exit 1; }
python3 - "$work/t.jsonl" "$work/xdg" <<'PY'
import json, os, sys
events = [json.loads(l) for l in open(sys.argv[1])]
xdg = sys.argv[2]
replies = [e for e in events if e["event"] == "reply" and e["type"] == 0]
assert replies and replies[0]["body"]["b_result"], "the installed game did not log in: %s" % events[-3:]
for f in ("settings.json", "serverdata.db"):
    assert os.path.getsize(os.path.join(xdg, "quorel", f)) > 0, f
PY
# Its own resources, not the build tree's: with a table gone from the prefix it refuses to
# start, naming the table, while the build's resources are whole.
rm "$prefix/share/quorel/resources/data/scenes_small.csv"
if ( cd "$work/elsewhere" && XDG_DATA_HOME="$work/xdg" "$prefix/bin/quorel" --headless --frames 30 ) 2> "$work/err2.txt"; then
  echo "the installed game started without its own table"; exit 1
fi
grep -q "scenes_small.csv" "$work/err2.txt" || { echo "the refusal does not name the table:"; cat "$work/err2.txt"; exit 1; }

"$prefix/bin/quorel" --version > "$work/version.txt"
grep -qE '^quorel [0-9]+\.[0-9]+\.[0-9]+$' "$work/version.txt" || { echo "--version printed:"; cat "$work/version.txt"; exit 1; }
echo ok
