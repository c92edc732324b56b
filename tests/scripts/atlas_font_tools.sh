#!/usr/bin/env bash
# quorel-tool atlas and font print what the readers see, as JSON; unusable files fail
# naming the file and what is wrong.
set -u
tool="${QUOREL_BINARY_DIR:?}/quorel-tool"
fail() { echo "FAIL: $*"; exit 1; }
check() { python3 -c "import json,sys; d=json.load(sys.stdin); $1" || fail "$2"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

printf 'hero.png\nsize: 16,8\nfilter: Nearest,Nearest\nrun\n  rotate: 90\n  xy: 0, 0\n  size: 4, 2\n  orig: 6, 4\n  offset: 1, 1\n  index: 1\ngun\n  bounds:8,0,8,8\n' > "$tmp/hero.atlas"
"$tool" atlas "$tmp/hero.atlas" --text-only > "$tmp/a.json" || fail "atlas --text-only exited non-zero"
check 'assert d=={"pages":[{"file":"hero.png","size":[16,8],"regions":[{"name":"run","xy":[0,0],"size":[4,2],"orig":[6,4],"offset":[1,1],"rotate":90,"index":1},{"name":"gun","xy":[8,0],"size":[8,8],"orig":[8,8],"offset":[0,0],"rotate":0,"index":-1}]}]}, d' \
      "atlas output" < "$tmp/a.json"
if "$tool" atlas "$tmp/hero.atlas" > /dev/null 2> "$tmp/err"; then fail "an atlas whose page image is missing was accepted"; fi
grep -q "hero.atlas:1: page image 'hero.png' not found" "$tmp/err" || fail "atlas error: $(cat "$tmp/err")"

real="${QUOREL_SHARED_FIXTURES:-}/real"
if [ -d "$real" ]; then
  "$tool" atlas "$real/atlas/gdx-skins-kenney-pixel/skin.atlas" > "$tmp/k.json" || fail "kenney atlas refused"
  check 'p=d["pages"][0]; assert p["size"]==[256,32] and len(p["regions"])==30; r=[x for x in p["regions"] if x["name"]=="check-off"][0]; assert r["orig"]==[18,14] and r["offset"]==[2,0]' \
        "kenney atlas output" < "$tmp/k.json"
  "$tool" atlas "$real/atlas/libgdx-tests-textonly/yoba.atlas" --text-only > "$tmp/y.json" || fail "yoba atlas refused"
  check 'assert len(d["pages"])==8 and sum(len(p["regions"]) for p in d["pages"])==62 and d["pages"][7]["file"]=="yoba8.png"' \
        "yoba atlas output" < "$tmp/y.json"
  "$tool" font "$real/bmfont/vis-ui/font-small.fnt" > "$tmp/f.json" || fail "font-small refused"
  check 'assert d["face"]=="Vis Open Sans" and d["size"]==12 and d["lineHeight"]==18 and d["base"]==13 and d["scaleW"]==256 and d["scaleH"]==128 and d["pages"]==["font-small.png"] and len(d["chars"])==310 and d["kernings"]==555; assert d["chars"]["65"]=={"x":17,"y":84,"width":9,"height":11,"xoffset":1,"yoffset":3,"xadvance":8,"page":0}' \
        "font output" < "$tmp/f.json"
else
  echo "SKIPPED, shared fixture missing: $real (the files other tools wrote, ../shared/fixtures beside the project)"
  skipped=1
fi
printf 'info face="x"\ncommon lineHeight=8 base=6 scaleW=8 scaleH=8 pages=1\npage id=0 file="x.png"\nchar id=65 x=4 y=0 width=8 height=8 xoffset=0 yoffset=0 xadvance=8\n' > "$tmp/bad.fnt"
if "$tool" font "$tmp/bad.fnt" > /dev/null 2> "$tmp/err"; then fail "a glyph outside its page was accepted"; fi
grep -q "bad.fnt:4: char 65 lies outside" "$tmp/err" || fail "font error: $(cat "$tmp/err")"
echo "atlas and font tools ok"
# The rest passed, but a part could not run here: CTest reports the test as skipped.
if [ -n "${skipped:-}" ]; then exit 77; fi
