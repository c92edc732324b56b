#!/usr/bin/env bash
# quorel-tool's data commands against an independent reader: every shipped table, printed
# through the game's table reader, matches its CSV source read with Python's csv module;
# scrambling a file twice gives it back.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
src="${QUOREL_SOURCE:?}/content/data"
res="${QUOREL_RESOURCES:?}/data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for csv in "$src"/*.csv; do
  name=$(basename "$csv")
  "$bin/quorel-tool" table "$res/$name" > "$work/got.txt"
  python3 - "$csv" > "$work/want.txt" <<'PY'
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f))
out = sys.stdout
for i, row in enumerate(rows):
    if i in (1, 2):
        continue  # the two lines for people
    out.write('\t'.join('0' if v == 'null' else v for v in row) + '\n')
PY
  if ! cmp -s "$work/got.txt" "$work/want.txt"; then
    echo "table $name differs from its source:"
    diff "$work/want.txt" "$work/got.txt" | head -20
    exit 1
  fi
done

"$bin/quorel-tool" scramble "$src/equip.csv" "$work/s.bin"
cmp -s "$work/s.bin" "$res/equip.csv" || { echo "scramble differs from the shipped table"; exit 1; }
"$bin/quorel-tool" unscramble "$work/s.bin" "$work/plain.csv"
cmp -s "$work/plain.csv" "$src/equip.csv" || { echo "unscramble does not restore the source"; exit 1; }
if cmp -s "$work/s.bin" "$src/equip.csv"; then echo "scrambling changed nothing"; exit 1; fi

# Bad input is refused with a message naming the file.
if "$bin/quorel-tool" table "$work/none.csv" 2> "$work/err.txt"; then echo "table of a missing file succeeded"; exit 1; fi
grep -q "none.csv" "$work/err.txt" || { echo "no file named in: $(cat "$work/err.txt")"; exit 1; }
if "$bin/quorel-tool" scramble "$work/none.csv" "$work/x" 2> "$work/err.txt"; then echo "scramble of a missing file succeeded"; exit 1; fi
grep -q "none.csv" "$work/err.txt" || { echo "no file named in: $(cat "$work/err.txt")"; exit 1; }
mkdir "$work/folder.csv"
for cmd in scramble unscramble; do
  rc=0; "$bin/quorel-tool" $cmd "$work/folder.csv" "$work/x" 2> "$work/err.txt" || rc=$?
  [ "$rc" = 1 ] || { echo "$cmd of a folder exited $rc: $(cat "$work/err.txt")"; exit 1; }
  grep -q "folder.csv" "$work/err.txt" || { echo "no file named in: $(cat "$work/err.txt")"; exit 1; }
  [ ! -e "$work/x" ] || { echo "$cmd of a folder wrote an output"; exit 1; }
done
echo "table tool ok"
