# Sourced by the end-to-end scripts: players prepared through the server's own requests, and
# the input they give. Needs $bin (the build folder).

# A tap at design point (x, y) on frame $1: down, and up three frames later.
tap() { printf '%d down %s %s\n%d up %s %s\n' "$1" "$2" "$3" $(($1 + 3)) "$2" "$3"; }

# A player past the tutorial who has cleared level 101 with three stars, in data folder $1;
# with a second argument "rich", 20000 coins more from the shop.
past_first_level() {
  local data="$1" rich="${2:-}"
  mkdir -p "$data"
  printf '{"ssid":4711,"guide_begin":true,"guide_list":""}' > "$data/settings.json"
  {
    printf '%s\n' '{"type":0,"body":{"n_ss_id":4711}}' \
      '{"type":1,"body":{"n_user_id":1,"n_money":20,"n_scene_id":101,"n_star_num":3,"n_equip_num":0,"n_item_num":0}}'
    [ "$rich" = rich ] && printf '%s\n' '{"type":2,"body":{"b_gem":false,"n_money":20000,"b_ret_val":true,"b_gift":false}}'
    true
  } | "$bin/quorel-tool" serve --db "$data/serverdata.db" > "$data.serve.txt"
  grep -q '"n_scene_id":102' "$data.serve.txt" || { echo "could not seed the store"; cat "$data.serve.txt"; exit 1; }
}

# Level 101 played by keys from frame $1 to $2: run right holding fire, jumping every 1.5 s.
run_and_fire() {
  echo "$1 key Right down"
  echo "$1 key J down"
  for f in $(seq $(($1 + 30)) 90 $(($2 - 60))); do
    echo "$f key Space down"
    echo "$((f + 6)) key Space up"
  done
  echo "$2 key Right up"
  echo "$2 key J up"
}
