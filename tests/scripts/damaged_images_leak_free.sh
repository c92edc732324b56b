#!/usr/bin/env bash
# Damaged images decoded on the loader thread (cut short, forged to a huge size) leave the
# sanitizer build clean: no leak report at exit, and the game goes on.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
res="${QUOREL_RESOURCES:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$res" "$work/res"
# Cut short: the header is whole, so only the decoder finds the fault.
head -c 100 "$res/ress/fonts/scorefont02_0.png" > "$work/res/ress/fonts/scorefont02_0.png"
# A well-formed header claiming 65535 x 65535.
python3 - "$work/res/ress/ui/icon/zhuanlun.png" <<'PY'
import struct, sys, zlib
def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 65535, 65535, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", b"") + chunk(b"IEND", b"")
open(sys.argv[1], "wb").write(png)
PY
mkdir -p "$work/data"
set +e
ASAN_OPTIONS=detect_leaks=1 "$bin/quorel" --headless --frames 3000 --data-dir "$work/data" --seed 1 \
  --resources "$work/res" --trace "$work/trace.jsonl" > "$work/out.txt" 2>&1
rc=$?
set -e
if grep -q "LeakSanitizer" "$work/out.txt" || [ $rc -ne 0 ]; then
  echo "exit $rc"; cat "$work/out.txt"; exit 1
fi
grep -q "zhuanlun.png: the image is 65535x65535 pixels" "$work/out.txt" || { echo "no refusal named"; cat "$work/out.txt"; exit 1; }
grep -q "scorefont02_0.png" "$work/out.txt" || { echo "the cut image was not reported"; cat "$work/out.txt"; exit 1; }
grep -q '"event":"scene","name":"CGameScene"' "$work/trace.jsonl" || { echo "the loading screen did not go on"; exit 1; }
echo ok
