#!/usr/bin/env bash
# quorel-tool map and skeleton print what the game reads, as JSON; bad files fail loudly.
set -u
tool="${QUOREL_BINARY_DIR:?}/quorel-tool"
res="${QUOREL_RESOURCES:?}"
fail() { echo "FAIL: $*"; exit 1; }
check() { python3 -c "import json,sys; d=json.load(sys.stdin); $1" || fail "$2"; }

fixtures="${QUOREL_SHARED_FIXTURES:-}/tiled"
if [ -f "$fixtures/tiled_base64_zlib.tmx" ]; then
  "$tool" map "$fixtures/tiled_base64_zlib.tmx" > map.out || fail "map exited non-zero"
  check 'assert d["mapSize"]==[100,100] and d["tileSize"]==[32,32]; o=d["objectGroups"]["Object group"]; assert o[0]["y"]==3056 and o[2]["polylinePoints"][1]=={"x":-111,"y":-63}' \
        "map output" < map.out
else
  echo "SKIPPED, shared fixture missing: $fixtures/tiled_base64_zlib.tmx (the files other tools wrote, ../shared/fixtures beside the project)"
  skipped=1
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp" map.out' EXIT
printf '<map orientation="orthogonal" width="1" height="1" tilewidth="8" tileheight="8"><tileset firstgid="1" source="gone.tsx"/></map>' > "$tmp/bad.tmx"
if "$tool" map "$tmp/bad.tmx" 2> "$tmp/err"; then fail "a map with a missing tileset was accepted"; fi
grep -q "bad.tmx: tileset 'gone.tsx' cannot be read" "$tmp/err" || fail "map error does not name file and reason: $(cat "$tmp/err")"

"$tool" skeleton "$res/ress/actor/hero_quorel.json" > "$tmp/skel.json" || fail "skeleton exited non-zero"
check 'b=[x["name"] for x in d["bones"]]; assert all(n in b for n in ("tou","shangbi_zuo","shejidian","daoguang")); a={x["name"]:x for x in d["animations"]}; assert a["shoot"]["events"][0]["name"]=="onfire" and abs(a["idle"]["duration"]-1.0)<1e-6; assert "yingzi_slot" in [s["name"] for s in d["slots"]]; assert d["events"][0]["name"]=="onfire"' \
      "skeleton output" < "$tmp/skel.json"
echo '{"bones":[' > "$tmp/broken.json"
cp "$res/ress/actor/hero_quorel.atlas" "$tmp/broken.atlas"
if "$tool" skeleton "$tmp/broken.json" 2> "$tmp/err"; then fail "a broken skeleton was accepted"; fi
grep -q "broken.json: not valid JSON" "$tmp/err" || fail "skeleton error does not name the file: $(cat "$tmp/err")"
echo "map and skeleton tools ok"
# The rest passed, but a part could not run here: CTest reports the test as skipped.
if [ -n "${skipped:-}" ]; then exit 77; fi
