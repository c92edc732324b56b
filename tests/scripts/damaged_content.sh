#!/usr/bin/env bash
# Damaged copies of the shipped files, one fault each: numbers that would crash or hang the
# physics, table cells out of range, broken actor files, a missing dialog, refused effects, a
# section's map or layout cut short or garbled, a missing atlas page, a table missing a
# column. Each is refused at start-up by the game (exit 1, the fault named on standard error
# and on the problem screen, no crash, no hang, no leak) and by quorel-tool check-content.
set -u
bin="${QUOREL_BINARY_DIR:?}"
res="${QUOREL_RESOURCES:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tool="$bin/quorel-tool"

# Edits a scrambled table of $r with a sed script.
table() { # file, sed script
  "$tool" unscramble "$r/$1" "$work/plain.csv" && sed -i "$2" "$work/plain.csv" &&
    "$tool" scramble "$work/plain.csv" "$r/$1"
}
# Replaces the first `from` in a file by `to` (both plain text).
swap() { # file, from, to
  python3 - "$r/$1" "$2" "$3" <<'PY'
import sys
path, old, new = sys.argv[1:]
text = open(path, encoding="utf-8").read()
assert old in text, (path, old)
open(path, "w", encoding="utf-8").write(text.replace(old, new, 1))
PY
}
drop() { rm "$r/$1"; }
cut() { # file, bytes kept
  head -c "$2" "$r/$1" > "$work/cut" && mv "$work/cut" "$r/$1"
}
garble() { # file: every 7th byte from the 40th on turned over
  python3 - "$r/$1" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
for i in range(40, len(data), 7):
    data[i] ^= 0x5A
open(sys.argv[1], "wb").write(bytes(data))
PY
}
many() { # file, group, object (with ID), count: objects added to the group
  python3 - "$r/$1" "$2" "$3" "$4" <<'PY'
import sys
path, group, obj, n = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
text = open(path).read()
at = text.index('name="%s">' % group) + len('name="%s">' % group)
text = text[:at] + "".join(obj.replace("ID", str(5000 + i)) for i in range(n)) + text[at:]
open(path, "w").write(text)
PY
}
long_ground() { # file, points
  python3 - "$r/$1" "$2" <<'PY'
import sys
path, n = sys.argv[1], int(sys.argv[2])
text = open(path).read()
old = 'points="0,0 1100,0 1600,0"'
assert old in text
text = text.replace(old, 'points="%s"' % " ".join("%d,0" % (i % 1600) for i in range(n)), 1)
open(path, "w").write(text)
PY
}
big_image() { # file: an embedded picture that inflates past what a particle image may take
  python3 - "$r/$1" <<'PY'
import base64, gzip, sys
data = base64.b64encode(gzip.compress(bytes(65 << 20), 9)).decode()
text = open(sys.argv[1]).read()
at = text.index("<key>textureFileName</key>")
text = text[:at] + "<key>textureImageData</key>\n    <string>" + data + "</string>\n    " + text[at:]
text = text.replace("<key>textureFileName</key>", "<key>unusedName</key>", 1)
open(sys.argv[1], "w").write(text)
PY
}

s101=ress/scene/scene_101_1
soldier='<object id="ID" name="1" type="0" x="300" y="594" width="60" height="110"/>'
crate='<object id="ID" name="crate" type="0" x="40" y="600" width="20" height="20"/>'
# name | what the refusal names (a fixed string) | the damage
cases=(
  "body width 0|data/monster_property.csv: data row 2 (ID 2), column wide: \"0\"|table data/monster_property.csv 's/^2,guai_xiaobing,2,60,110/2,guai_xiaobing,2,0,110/'"
  "body width NaN|column wide: \"nan\"|table data/monster_property.csv 's/^2,guai_xiaobing,2,60,110/2,guai_xiaobing,2,nan,110/'"
  "body width -1|column wide: \"-1\"|table data/monster_property.csv 's/^2,guai_xiaobing,2,60,110/2,guai_xiaobing,2,-1,110/'"
  "coin shower of 100000|column rand_coin: \"2_100000_5\"|table data/monster.csv 's/,2_4_5,/,2_100000_5,/'"
  "coin shower of 2147483647|column rand_coin: \"2147483647_2147483647_5\"|table data/monster.csv 's/,2_4_5,/,2147483647_2147483647_5,/'"
  "hero speed NaN|data/player_property.csv: data row 1 (ID 1), column runspeed: \"nan\"|table data/player_property.csv 's/,1.0,60,130,0.6,/,1.0,60,130,nan,/'"
  "hit points 0|data/monster.csv: data row 1 (ID 1), column hp_max: \"0\"|table data/monster.csv 's/^1,Scrap soldier,2,1.0,0,70,/1,Scrap soldier,2,1.0,0,0,/'"
  "hit points -50|column hp_max: \"-50\"|table data/monster.csv 's/^1,Scrap soldier,2,1.0,0,70,/1,Scrap soldier,2,1.0,0,-50,/'"
  "hit points abc|column hp_max: \"abc\"|table data/monster.csv 's/^1,Scrap soldier,2,1.0,0,70,/1,Scrap soldier,2,1.0,0,abc,/'"
  "monster speed inf|data/monster.csv: data row 2 (ID 2), column runspeed: \"inf\"|table data/monster.csv 's/^2,Rifle soldier,2,1.0,0,90,240,420,520,0.45,/2,Rifle soldier,2,1.0,0,90,240,420,520,inf,/'"
  "a table missing a column|data/monster.csv: column \"hp_max\" is missing from the header|table data/monster.csv '1s/,hp_max,/,hp,/'"
  "ground point 1e30|scene_101_1.tmx: Box object 'ground' (id 6): polyline point 1 (1e+30, 0) lies outside the map|swap $s101.tmx 'points=\"0,0 1100,0 1600,0\"' 'points=\"0,0 1e30,0 1600,0\"'"
  "ground point 3e38|polyline point 1 (3e+38, 0) lies outside the map|swap $s101.tmx 'points=\"0,0 1100,0 1600,0\"' 'points=\"0,0 3e38,0 1600,0\"'"
  "box at 3e38|scene_101_1.tmx: Box object 'ground' (id 6): its rectangle at|swap $s101.tmx 'name=\"ground\" type=\"3/3\" x=\"0\"' 'name=\"ground\" type=\"3/3\" x=\"3e38\"'"
  "box of width 1e30|lies outside the map|many $s101.tmx Box '<object id=\"ID\" name=\"crate\" type=\"0\" x=\"40\" y=\"600\" width=\"1e30\" height=\"20\"/>' 1"
  "ground of 20000 points|scene_101_1.tmx: object 6: more than 16384 points|long_ground $s101.tmx 20000"
  "ground of 2000 points|a ground of 2000 points, more than 1024|long_ground $s101.tmx 2000"
  "2000 boxes|group Box holds 2004 objects, more than 1024|many $s101.tmx Box '$crate' 2000"
  "300 monsters|monsters placed and sent in waves, more than 256|many $s101.tmx Monster '$soldier' 300"
  "a million boxes|the map holds more than 16384 objects|many $s101.tmx Box '$crate' 1000000"
  "map cut short|scene_101_1.tmx:29: not well-formed XML|cut $s101.tmx 1500"
  "map garbled|scene_101_1.tmx:2: not well-formed XML|garble $s101.tmx"
  "section layout cut short|column scenes_tmx: ress/scene/scene_101_1.ccbi: not valid JSON|cut $s101.ccbi 900"
  "section layout garbled|column scenes_tmx: ress/scene/scene_101_1.ccbi: not valid JSON|garble $s101.ccbi"
  "hero skeleton cut short|data/player_property.csv: data row 1 (ID 1), column model: ress/actor/hero_quorel.json|cut ress/actor/hero_quorel.json 3000"
  "hero atlas cut short|hero_quorel.atlas:21: region 'upperarm' has no size|cut ress/actor/hero_quorel.atlas 300"
  "hero page picture cut short|hero_quorel.png does not decode|cut ress/actor/hero_quorel.png 200"
  "a missing atlas page|hero_quorel.atlas:2: page image 'hero_gone.png' not found|swap ress/actor/hero_quorel.atlas hero_quorel.png hero_gone.png"
  "monster atlas garbled|guai_feiji.atlas:6: region|garble ress/actor/guai_feiji.atlas"
  "no victory layout|ress/ui/victory.ccbi: the dialog cannot be read|drop ress/ui/victory.ccbi"
  "victory without its stars|ress/ui/victory.ccbi: no timeline \"xingxing3\"|swap ress/ui/victory.ccbi '\"xingxing3\"' '\"xingxing9\"'"
  "2e9 particles|zidan_01_tuowei.plist: key 'maxParticles' is 2000000000, outside -1e9..1e9|swap ress/effect/zidan_01_tuowei.plist '<integer>11</integer>' '<integer>2000000000</integer>'"
  "5000 particles|maxParticles 5000 is more than the 2000 an effect may hold|swap ress/effect/zidan_01_tuowei.plist '<integer>11</integer>' '<integer>5000</integer>'"
  "garbage particles|zidan_01_tuowei.plist:2:2:|garble ress/effect/zidan_01_tuowei.plist"
  "huge embedded image|zidan_01_tuowei.plist: key 'textureImageData' is not base64 image data|big_image ress/effect/zidan_01_tuowei.plist"
)

status=0
n=0
for c in "${cases[@]}"; do
  name="${c%%|*}"; rest="${c#*|}"; want="${rest%%|*}"; damage="${rest#*|}"
  n=$((n + 1))
  r="$work/res$n"
  cp -r "$res" "$r"
  eval "$damage" || { echo "FAIL [$name]: the damage could not be made"; status=1; continue; }
  mkdir -p "$work/data$n"
  ASAN_OPTIONS=detect_leaks=1 timeout 120 "$bin/quorel" --headless --frames 5 --seed 1 --resources "$r" \
    --data-dir "$work/data$n" --trace "$work/trace$n.jsonl" > "$work/game$n.txt" 2>&1
  rc=$?
  problem=$(grep '"event":"problem"' "$work/trace$n.jsonl" 2>/dev/null)
  if [ $rc -ne 1 ] || grep -q "Sanitizer\|runtime error\|Assertion" "$work/game$n.txt"; then
    echo "FAIL [$name]: the game exits $rc"; tail -n 20 "$work/game$n.txt"; status=1
  elif ! grep -qF -- "$want" "$work/game$n.txt"; then
    echo "FAIL [$name]: the game does not name \"$want\""; head -n 8 "$work/game$n.txt"; status=1
  elif [ -z "$problem" ] || ! grep -q "cannot start" <<< "$problem"; then
    echo "FAIL [$name]: no problem screen"; status=1
  fi
  ASAN_OPTIONS=detect_leaks=1 timeout 120 "$tool" check-content --resources "$r" > "$work/tool$n.txt" 2>&1
  rc=$?
  if [ $rc -ne 1 ] || grep -q "Sanitizer\|runtime error" "$work/tool$n.txt"; then
    echo "FAIL [$name]: check-content exits $rc"; tail -n 20 "$work/tool$n.txt"; status=1
  elif ! grep -qF -- "$want" "$work/tool$n.txt"; then
    echo "FAIL [$name]: check-content does not name \"$want\""; head -n 8 "$work/tool$n.txt"; status=1
  fi
  [ -n "${QUOREL_SHOW_FAULTS:-}" ] && { echo "[$name]"; grep -v "^quorel: the game" "$work/game$n.txt" | head -n 3; }
  rm -rf "$r"
done
[ $status = 0 ] && echo "ok: $n damaged copies refused"
exit $status
