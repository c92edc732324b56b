#!/usr/bin/env bash
# The logo, loading and title screens drawn headless on large frames: every run ends
# cleanly (the sanitizer build stops a run that reads outside memory), writes its
# pictures, and draws the same bytes twice.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

returning() {
  mkdir -p "$1"
  printf '{"ssid":4711,"guide_begin":true,"guide_list":""}' > "$1/settings.json"
  printf '%s\n' '{"type":0,"body":{"n_ss_id":4711}}' \
    '{"type":1,"body":{"n_user_id":1,"n_money":20,"n_scene_id":101,"n_star_num":3,"n_equip_num":0,"n_item_num":0}}' \
    | "$bin/quorel-tool" serve --db "$1/serverdata.db" > /dev/null
}

for size in 1920x1080 2048x1536; do
  for run in a b; do
    "$bin/quorel" --headless --frames 300 --window "$size" --seed 5 --data-dir "$work/first-$size-$run" \
      --screenshot 100:"$work/logo-$size-$run.png" --screenshot 300:"$work/loading-$size-$run.png" \
      --trace "$work/first-$size-$run.jsonl"
  done
  returning "$work/back-$size"
  "$bin/quorel" --headless --frames 500 --window "$size" --seed 5 --data-dir "$work/back-$size" \
    --screenshot 500:"$work/title-$size.png" --trace "$work/back-$size.jsonl"
  for f in logo-$size-a loading-$size-a title-$size; do
    test -s "$work/$f.png" || { echo "no picture $f"; exit 1; }
  done
  cmp "$work/loading-$size-a.png" "$work/loading-$size-b.png" || { echo "two runs drew different pictures at $size"; exit 1; }
  grep -q '"event":"render"' "$work/back-$size.jsonl" || { echo "no draw-call count in the trace"; exit 1; }
  grep -q '"name":"CUIStartgameScene"' "$work/back-$size.jsonl" || { echo "the title never showed at $size"; exit 1; }
done
echo ok
