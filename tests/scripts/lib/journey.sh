# Helpers for the scripts that play the game end to end; sourced, not run.
# Needs QUOREL_BINARY_DIR and QUOREL_SOURCE, and $work (a scratch folder) set by the script.
bin="${QUOREL_BINARY_DIR:?}"
src="${QUOREL_SOURCE:?}"
journey_lib="$src/tests/scripts/lib"

# A new player's data folder with the tutorial already done (its steps would pause the level).
fresh_data() {
  rm -rf "$1"
  mkdir -p "$1"
  printf '{"guide_begin":true,"guide_list":""}' > "$1/settings.json"
}

# A data folder whose store has cleared level 101 with three stars and holds 1020 coins.
returning_data() {
  rm -rf "$1"
  mkdir -p "$1"
  printf '{"ssid":4711,"guide_begin":true,"guide_list":""}' > "$1/settings.json"
  printf '%s\n' '{"type":0,"body":{"n_ss_id":4711}}' \
    '{"type":1,"body":{"n_user_id":1,"n_money":20,"n_scene_id":101,"n_star_num":3,"n_equip_num":0,"n_item_num":0}}' \
    | "$bin/quorel-tool" serve --db "$1/serverdata.db" > "$1/prepared.txt"
  grep -q '"n_scene_id":102' "$1/prepared.txt" || { echo "could not seed the store in $1"; cat "$1/prepared.txt"; exit 1; }
  rm "$1/prepared.txt"
}

# A tap (down, up three frames later) in design units of the 1136 x 640 design, for scripts.
tap() { printf '%d down %s %s\n%d up %s %s\n' "$1" "$2" "$3" $(($1 + 3)) "$2" "$3"; }
# A key pressed at $1 for $3 frames.
press() { printf '%d key %s down\n%d key %s up\n' "$1" "$2" $(($1 + $3)) "$2"; }

# Runs the game headless with the given arguments; on failure shows what it said.
play() {
  "$bin/quorel" --headless "$@" 2> "$work/play.err" || { echo "quorel $*:"; cat "$work/play.err"; exit 1; }
  if grep -q 'layout file not found\|cannot be shown' "$work/play.err"; then cat "$work/play.err"; exit 1; fi
}

# Runs python on the trace helpers and a script on standard input: python3 - ARGS.
check() { PYTHONPATH="$journey_lib${PYTHONPATH:+:$PYTHONPATH}" python3 - "$@"; }

# Holds screenshot $2 against the committed reference tests/scripts/reference/$1.png, both
# shrunk by $3 (the reference is stored shrunk), with the tool's tolerances (more than 24 in a
# channel for at most 1 % of the pixels, and 5 % of each of the 8 x 8 parts). A mismatch leaves the reference, the
# screenshot and their difference side by side beside the screenshot, as NAME.compare.png,
# and returns 1. With QUOREL_RETAKE_PICTURES=1 in the environment the reference is written
# anew from the screenshot instead: for a change to the drawing made on purpose.
like_reference() {
  local ref="$src/tests/scripts/reference/$1.png"
  if [ "${QUOREL_RETAKE_PICTURES:-}" = 1 ]; then
    "$bin/quorel-tool" picture shrink "$2" "$ref" --scale "$3"
    echo "retaken: $ref"
    return 0
  fi
  "$bin/quorel-tool" picture compare "$2" "$ref" --scale "$3" --sheet "${2%.png}.compare.png" || { echo "the screenshot $2 is not like its reference $ref"; return 1; }
}

# Whether the box X,Y,W,H (pixels from the top left) shows the same picture in two
# screenshots: same_part passes when no pixel differs by more than a faint shade (a picture
# the renderer scaled anew and one it kept scaled may differ by a few levels), unlike_part
# when some do. $4 says what the box is, for the message.
part_of() { "$bin/quorel-tool" picture crop "$1" "$2" --box "$3"; }
alike_parts() {
  "$bin/quorel-tool" picture compare "$work/part-a.png" "$work/part-b.png" --scale 1 --tolerance 16 --share 0 \
    --part-share 0 > /dev/null
}
same_part() {
  part_of "$1" "$work/part-a.png" "$3" && part_of "$2" "$work/part-b.png" "$3"
  alike_parts || { echo "$4 differs between $1 and $2 (box $3)"; return 1; }
}
unlike_part() {
  part_of "$1" "$work/part-a.png" "$3" && part_of "$2" "$work/part-b.png" "$3"
  ! alike_parts || { echo "$4 is the same in $1 and $2 (box $3)"; return 1; }
}
