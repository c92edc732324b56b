#!/usr/bin/env bash
# The art build is reproducible: drawing every SVG under content/art again, twice, gives
# the very bytes the build shipped (pictures, atlases, tile sets, rigs). And bad sources
# fail with a message that names the file and the fault.
set -u
bin="${QUOREL_BINARY_DIR:?}"
res="${QUOREL_RESOURCES:?}/ress"
art="${QUOREL_SOURCE:?}/content/art"
tool="$bin/quorel-art"
gen="$bin/tools/quorel-gen-skeletons"
fail() { echo "FAIL: $*"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

draw() { # OUT: every source into OUT/ress, as the build does
  local out="$1/ress" svg rel name
  mkdir -p "$out"
  while IFS= read -r svg; do
    rel="${svg#"$art"/}"
    name=$(basename "$svg" .svg)
    case "$rel" in
      actors/*) "$tool" atlas "$svg" "$out" "$name" || fail "atlas $rel" ;;
      tiles/*) "$tool" tileset "$svg" "$out" "$name" || fail "tileset $rel" ;;
      # The desktop icon is installed beside the game, not a resource of it.
      desktop/*)
        for px in 16:0.0625 48:0.1875 256:1; do
          mkdir -p "$1/icons/${px%%:*}"
          "$tool" page "$svg" "$1/icons/${px%%:*}/$name.png" --density "${px#*:}" || fail "icon $rel"
        done ;;
      *) "$tool" images "$svg" "$out" "$1/${rel//\//_}.list" || fail "images $rel" ;;
    esac
  done < <(find "$art" -name '*.svg' | sort)
  for svg in "$art"/actors/*.svg; do
    name=$(basename "$svg" .svg)
    "$gen" "$art/actors/$name.rig.json" "$out/actor/$name.atlas" 2 "$out/actor/$name.json" || fail "rig $name"
  done
}
draw "$tmp/a"
draw "$tmp/b"
# No two kits write the same picture (the later would silently replace the earlier).
dups=$(cat "$tmp"/a/*.list | sort | uniq -d)
[ -z "$dups" ] || fail "pictures drawn by two kits: $dups"
n=0
while IFS= read -r f; do
  rel="${f#"$tmp/a/ress/"}"
  cmp -s "$f" "$tmp/b/ress/$rel" || fail "$rel differs between two runs"
  cmp -s "$f" "$res/$rel" || fail "$rel differs from the built one"
  n=$((n + 1))
done < <(find "$tmp/a/ress" -type f | sort)
[ "$n" -ge 80 ] || fail "only $n files drawn"
for icon in "$tmp"/a/icons/*/*.png; do
  px=$(basename "$(dirname "$icon")")
  cmp -s "$icon" "$tmp/b/icons/$px/$(basename "$icon")" || fail "the ${px}px icon differs between two runs"
  cmp -s "$icon" "$bin/icons/${px}x$px/apps/$(basename "$icon")" || fail "the ${px}px icon differs from the built one"
done

# The review sheet draws actors and pictures into one PNG, and names what it cannot read.
"$tool" contact "$tmp/sheet.png" row:Actors "actor:$res/actor/hero_quorel.json" row:Tiles "tiles:$res/scene/tiles/ruins.png" \
  || fail "contact sheet"
python3 - "$tmp/sheet.png" <<'PY' || fail "the contact sheet is not a large picture"
import struct, sys
d = open(sys.argv[1], "rb").read()
w, h = struct.unpack(">II", d[16:24])
assert d[:8] == b"\x89PNG\r\n\x1a\n" and w == 2048 and h > 600, (w, h)
PY
if "$tool" contact "$tmp/sheet2.png" "actor:$tmp/none.json" 2> "$tmp/err"; then fail "a missing actor was drawn"; fi
grep -q "none.atlas" "$tmp/err" || fail "contact error does not name the file: $(cat "$tmp/err")"

# Bad sources: each must fail, naming the file and what is wrong.
bad="$tmp/bad.svg"
check_bad() { # SVG-TEXT EXPECTED-MESSAGE
  printf '%s' "$1" > "$bad"
  if "$tool" images "$bad" "$tmp/out" 2> "$tmp/err"; then fail "accepted: $1"; fi
  grep -q "bad.svg" "$tmp/err" || fail "message does not name the file: $(cat "$tmp/err")"
  grep -q "$2" "$tmp/err" || fail "message for '$1' does not say '$2': $(cat "$tmp/err")"
}
head='<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"'
check_bad "$head data-folder=\"x\"><g id=\"a\"><rect class=\"frame\" width=\"8\"/></g></svg>" "no positive width and height"
check_bad "$head data-folder=\"x\"><g id=\"a\" transform=\"scale(2)\"><rect class=\"frame\" width=\"8\" height=\"8\"/></g></svg>" "only translate"
check_bad "$head data-folder=\"x\"><g><rect class=\"frame\" width=\"8\" height=\"8\"/></g></svg>" "has no id"
check_bad "$head data-folder=\"x\"><g id=\"a\"><rect class=\"frame\" width=\"8\" height=\"8\"/></g><g id=\"a\"><rect class=\"frame\" width=\"8\" height=\"8\"/></g></svg>" "appears twice"
check_bad "$head><g id=\"a\"><rect class=\"frame\" width=\"8\" height=\"8\"/></g></svg>" "no data-folder"
check_bad "$head data-folder=\"../up\"><g id=\"a\"><rect class=\"frame\" width=\"8\" height=\"8\"/></g></svg>" "leaves the resource folder"
check_bad "$head data-folder=\"x\" data-density=\"-1\"><g id=\"a\"><rect class=\"frame\" width=\"8\" height=\"8\"/></g></svg>" "data-density"
check_bad "$head data-folder=\"x\"></svg>" "no parts"
check_bad "<svg width=\"8\" height=\"8\"" "not XML"
check_bad "<svg xmlns=\"http://www.w3.org/2000/svg\" data-folder=\"x\"><g id=\"a\"><rect class=\"frame\" width=\"8\" height=\"8\"/></g></svg>" "needs a width and a height"
# A translated part is drawn where its frame lands.
printf '%s' "$head data-folder=\"x\"><g transform=\"translate(10,20)\"><g id=\"a\"><rect class=\"frame\" x=\"2\" y=\"4\" width=\"8\" height=\"6\"/><rect x=\"2\" y=\"4\" width=\"8\" height=\"6\" fill=\"#ff0000\"/></g></g></svg>" > "$bad"
"$tool" images "$bad" "$tmp/out" "$tmp/list" || fail "a translated part was refused"
python3 - "$tmp/out/x/a.png" <<'PY' || fail "the translated part is not its frame filled red"
import struct, sys, zlib
d = open(sys.argv[1], "rb").read()
w, h = struct.unpack(">II", d[16:24])
assert (w, h) == (8, 6), (w, h)
i, idat = 8, b""
while i < len(d):
    n, t = struct.unpack(">I4s", d[i:i + 8]); i += 8
    if t == b"IDAT": idat += d[i:i + n]
    i += n + 4
raw = zlib.decompress(idat)
# The first row's filter byte, then red opaque pixels (any filter keeps the first pixel).
assert raw[1:5] == b"\xff\x00\x00\xff", raw[:9]
PY
echo "art: $n files reproduced"
