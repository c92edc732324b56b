#!/usr/bin/env bash
# quorel-tool picture, which the reference-picture checks stand on: shrinking takes the mean
# of each square, a comparison passes within its tolerance and share and fails beyond them,
# a failing one draws the reference, the screenshot and the difference side by side, a crop
# cuts out exactly its box, and bad command lines are refused.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "${QUOREL_SOURCE:?}/tests/scripts/lib/journey.sh"
tool="$bin/quorel-tool"

# 64 x 64 pictures: a grey field; the same with a white square of 16 x 16 at (8, 8); the
# same with the square only a little lighter than the field; with a white dot of 4 x 4; a
# checkerboard of black and white.
check "$work" <<'PY'
import sys
from journey import write_png
work = sys.argv[1]
grey = (100, 110, 120)
def picture(name, square):
    write_png("%s/%s.png" % (work, name),
              [[square if 8 <= x < 24 and 8 <= y < 24 else grey for x in range(64)] for y in range(64)])
picture("field", grey)
picture("square", (255, 255, 255))
picture("faint", (120, 130, 140))
write_png(work + "/dot.png", [[(255, 255, 255) if 40 <= x < 44 and 4 <= y < 8 else grey for x in range(64)]
                              for y in range(64)])
# Sizes that 8 does not divide, to be judged in parts of unequal sizes.
write_png(work + "/odd-grey.png", [[grey] * 21 for y in range(13)])
write_png(work + "/odd-white.png", [[(255, 255, 255)] * 21 for y in range(13)])
write_png(work + "/checker.png", [[(255, 255, 255) if (x + y) % 2 else (0, 0, 0) for x in range(64)] for y in range(64)])
PY

"$tool" picture shrink "$work/field.png" "$work/field4.png" --scale 4
"$tool" picture shrink "$work/square.png" "$work/square4.png"
"$tool" picture shrink "$work/checker.png" "$work/checker2.png" --scale 2
"$tool" picture crop "$work/square.png" "$work/corner.png" --box 4,6,8,10

expect() { # $1 the exit code wanted, then the command
  want=$1
  shift
  set +e
  "$@" > "$work/out.txt" 2>&1
  rc=$?
  set -e
  [ $rc -eq "$want" ] || { echo "exit $rc, not $want: $*"; cat "$work/out.txt"; exit 1; }
}
# The same picture passes; a square of 4 x 4 of 16 x 16 (6.25 %) fails at the default 1 %,
# and passes when 10 % may differ (and all of a part); a faint square (20 per channel) is
# within the default tolerance of 24 and beyond one of 10. A dot, one pixel shrunk (0.39 %),
# is within the share of the whole but a quarter of its part of 2 x 2.
expect 0 "$tool" picture compare "$work/field.png" "$work/field4.png"
grep -q " 0 of 256 pixels" "$work/out.txt" || { cat "$work/out.txt"; exit 1; }
expect 1 "$tool" picture compare "$work/square.png" "$work/field4.png" --sheet "$work/sheet.png"
grep -q "16 of 256 pixels (6.25 %)" "$work/out.txt" && grep -q "$work/sheet.png" "$work/out.txt" ||
  { cat "$work/out.txt"; exit 1; }
expect 1 "$tool" picture compare "$work/square.png" "$work/field4.png" --share 10
expect 0 "$tool" picture compare "$work/square.png" "$work/field4.png" --share 10 --part-share 100
expect 1 "$tool" picture compare "$work/dot.png" "$work/field4.png"
grep -q "(0.39 %).*(column 6, row 1 of 8 from the top left) 25.00 %" "$work/out.txt" || { cat "$work/out.txt"; exit 1; }
expect 0 "$tool" picture compare "$work/dot.png" "$work/field4.png" --part-share 25
expect 0 "$tool" picture compare "$work/faint.png" "$work/field4.png"
expect 1 "$tool" picture compare "$work/faint.png" "$work/field4.png" --tolerance 10
# Where every pixel differs, so does all of every part, whatever its size.
expect 1 "$tool" picture compare "$work/odd-white.png" "$work/odd-grey.png" --scale 1
grep -q "273 of 273 pixels (100.00 %).* 100.00 %, at most" "$work/out.txt" || { cat "$work/out.txt"; exit 1; }
# Shrunk by another factor, the sizes differ: a failure that says so.
expect 1 "$tool" picture compare "$work/square.png" "$work/field4.png" --scale 2 --sheet "$work/sizes.png"
grep -q "is 32x32, but the reference" "$work/out.txt" && test -s "$work/sizes.png" || { cat "$work/out.txt"; exit 1; }
# A passing comparison draws no sheet.
expect 0 "$tool" picture compare "$work/field.png" "$work/field4.png" --sheet "$work/none.png"
test ! -e "$work/none.png" || { echo "a sheet for a passing comparison"; exit 1; }

check "$work" <<'PY'
import sys
from journey import read_png
work = sys.argv[1]
grey, white, magenta = (100, 110, 120), (255, 255, 255), (255, 0, 255)
w, h, checker = read_png(work + "/checker2.png")
assert (w, h) == (32, 32) and {p for row in checker for p in row} == {(128, 128, 128)}, "the mean of each square"
w, h, square = read_png(work + "/square4.png")
assert (w, h) == (16, 16)
assert all(square[y][x] == (white if 2 <= x < 6 and 2 <= y < 6 else grey) for x in range(16) for y in range(16))
# The sheet: the reference, a gap, the shrunk screenshot, a gap, the difference.
w, h, sheet = read_png(work + "/sheet.png")
assert (w, h) == (16 * 3 + 8, 16), (w, h)
for y in range(16):
    for x in range(16):
        inside = 2 <= x < 6 and 2 <= y < 6
        assert sheet[y][x] == grey, (x, y, sheet[y][x])
        assert sheet[y][20 + x] == (white if inside else grey), (x, y)
        assert sheet[y][40 + x] == (magenta if inside else (33, 36, 40)), (x, y, sheet[y][40 + x])
w, h, corner = read_png(work + "/corner.png")
assert (w, h) == (8, 10), (w, h)
assert all(corner[y][x] == (white if x + 4 >= 8 and y + 6 >= 8 else grey) for x in range(8) for y in range(10))
PY

# Bad command lines: exit 2, saying what is wrong.
for bad in "picture" "picture blur a b" "picture compare a" "picture shrink a b --scale 0" \
  "picture shrink a b --scale 1.5" "picture compare a b --share 101" "picture compare a b --tolerance" "picture compare a b --part-share x" \
  "picture crop a b" "picture crop a b --box 1,2,3" "picture crop a b --box 0,0,0,4" "picture shrink a b --box 1,1,1,1"; do
  # shellcheck disable=SC2086
  expect 2 "$tool" $bad
  test -s "$work/out.txt" || { echo "$bad: nothing said"; exit 1; }
done
# A file that cannot be read, a box outside the picture: exit 1, naming them.
expect 1 "$tool" picture compare "$work/missing.png" "$work/field4.png"
grep -q "missing.png" "$work/out.txt" || { cat "$work/out.txt"; exit 1; }
expect 1 "$tool" picture crop "$work/field.png" "$work/out.png" --box 60,0,8,8
grep -q "reaches out of" "$work/out.txt" || { cat "$work/out.txt"; exit 1; }
echo ok
