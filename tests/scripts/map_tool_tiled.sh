#!/usr/bin/env bash
# quorel-tool map on maps as Tiled writes them: object groups found inside groups,
# templates applied, flip flags out of the ids, chunks made finite; what the game cannot
# use is refused naming the file and the feature.
set -u
tool="${QUOREL_BINARY_DIR:?}/quorel-tool"
fail() { echo "FAIL: $*"; exit 1; }
check() { python3 -c "import json,sys; d=json.load(sys.stdin); $1" || fail "$2"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A small map of its own, so the check runs without the shared fixtures too.
cat > "$tmp/t.tx" <<'X'
<template><object name="door" type="Door" width="16" height="32"><properties><property name="to" value="b"/></properties></object></template>
X
cat > "$tmp/m.tmx" <<'X'
<map orientation="orthogonal" width="2" height="2" tilewidth="16" tileheight="16">
 <tileset firstgid="1" name="t" tilewidth="16" tileheight="16" tilecount="4" columns="2"><image source="t.png" width="32" height="32"/></tileset>
 <group name="World" offsetx="4"><objectgroup name="Doors"><object id="1" template="t.tx" x="0" y="0"><properties><property name="to" value="c"/></properties></object></objectgroup></group>
 <layer name="g" width="2" height="2"><data encoding="csv">1,2147483650,0,0</data></layer>
</map>
X
"$tool" map "$tmp/m.tmx" > "$tmp/m.json" || fail "map exited non-zero"
check 'o=d["objectGroups"]["Doors"][0]; assert o["name"]=="door" and o["type"]=="Door" and o["to"]=="c" and o["x"]==4 and o["y"]==0, o; l=[x for x in d["layers"] if x["kind"]=="tiles"][0]; assert l["flipped"]==[{"x":1,"y":0,"gid":2,"flags":"H"}], l; g=[x for x in d["layers"] if x["kind"]=="objects"][0]; assert g["group"]=="World"' \
      "own map output" < "$tmp/m.json"

real="${QUOREL_SHARED_FIXTURES:-}/real/tiled"
if [ -d "$real" ]; then
  "$tool" map "$real/dottiled/map-with-many-layers/map-with-many-layers.tmx" > "$tmp/a.json" || fail "many-layers refused"
  check 'o={x["name"]:x for x in d["objectGroups"]["Objects"]}; assert o["Poly"]["templateprop"]=="helo there" and len(o["Poly"]["points"])==3 and o["TileObj"]["gid"]==7 and o["Text1"]["text"]=="Hello World!"; k=[x["kind"] for x in d["layers"]]; assert k==["objects","tiles","tiles","image","tiles"], k' \
        "many-layers output" < "$tmp/a.json"
  "$tool" map "$real/dottiled/map-with-flippingflags/map-with-flippingflags.tmx" > "$tmp/f.json" || fail "flipping flags refused"
  check 'o=d["objectGroups"]["Object Layer 1"]; assert [x["gid"] for x in o]==[21,21] and o[0]["flippedHorizontally"] and o[1]["flippedVertically"]; f={(c["x"],c["y"]):(c["gid"],c["flags"]) for c in d["layers"][0]["flipped"]}; assert f[(1,0)]==(1,"HD") and f[(0,1)]==(1,"VD") and f[(1,1)]==(1,"HV")' \
        "flipping flags output" < "$tmp/f.json"
  "$tool" map "$real/pytiled_parser/layer_tests/infinite_map/map.tmx" > "$tmp/i.json" || fail "infinite map refused"
  check 'assert d["mapSize"]==[8,8] and d["infinite"] and d["chunkOrigin"]==[0,0]' "infinite output" < "$tmp/i.json"
  "$tool" map "$real/pytiled_parser/tilesets/individual_images/tileset.tsx" > "$tmp/ts.json" || fail "tileset refused"
  check 't=d["tileset"]; assert t["imageCollection"] and len(t["tiles"])==5 and t["tiles"]["4"]["rect"]==[32,0,32,32]' \
        "tileset output" < "$tmp/ts.json"
  for pair in "pytiled_parser/layer_tests/b64_zstd/map.tmx|tileset '../all_layer_types/tileset.json' is in Tiled's JSON format" \
              "pytiled_parser/map_tests/hexagonal/map.tmx|hexagonal orientation is not supported" \
              "dottiled/map-with-many-layers/map-with-many-layers.tmj|JSON text (a Tiled .tmj map or project file); Tiled's JSON format is not read"; do
    f="${pair%%|*}"; why="${pair#*|}"
    if "$tool" map "$real/$f" > /dev/null 2> "$tmp/err"; then fail "$f was accepted"; fi
    grep -qF "$f: $why" "$tmp/err" || fail "$f: the message does not name the file and the feature: $(cat "$tmp/err")"
  done
else
  echo "SKIPPED, shared fixture missing: $real (the files other tools wrote, ../shared/fixtures beside the project)"
  skipped=1
fi
echo "map tool on Tiled files ok"
# The rest passed, but a part could not run here: CTest reports the test as skipped.
if [ -n "${skipped:-}" ]; then exit 77; fi
