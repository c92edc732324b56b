#!/usr/bin/env bash
# Command lines that cannot mean what they say are refused before anything runs: exit 2,
# one line naming the argument, and nothing written (no screenshot, no data folder).
set -u
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

touch "$work/a-file"
mkdir "$work/a-folder"
printf '5 down 10 10\n' > "$work/ok-script.txt"

# WHAT | TEXT THE MESSAGE HOLDS | ARGUMENTS (each run also gets --headless and a data folder
# of its own, so a run that starts would leave that folder behind)
cases=(
  "screenshot at frame 0|--screenshot 0:$work/x.png: frames count from 1|--frames 5 --screenshot 0:$work/x.png"
  "screenshot past the last frame|--screenshot 9:$work/x.png: the run stops after frame 5|--frames 5 --screenshot 3:$work/y.png --screenshot 9:$work/x.png"
  "screenshot into a missing folder|--screenshot 3:$work/missing/x.png: the folder $work/missing does not exist|--frames 5 --screenshot 3:$work/missing/x.png"
  "screenshot onto a folder|--screenshot 3:$work/a-folder: it is a folder|--frames 5 --screenshot 3:$work/a-folder"
  "screenshot under a file|--screenshot 3:$work/a-file/x.png: the folder $work/a-file is not a folder|--frames 5 --screenshot 3:$work/a-file/x.png"
  "trace into a missing folder|--trace $work/missing/t.jsonl: the folder $work/missing does not exist|--frames 5 --trace $work/missing/t.jsonl"
  "trace onto a folder|--trace $work/a-folder: it is a folder|--frames 5 --trace $work/a-folder"
  "missing script|--script $work/missing.txt: cannot be read|--frames 5 --script $work/missing.txt"
  "missing resources|--resources $work/missing: does not exist|--frames 5 --resources $work/missing"
  "resources that are a file|--resources $work/a-file: not a folder|--frames 5 --resources $work/a-file"
  "data folder that is a file|--data-dir $work/a-file: not a folder|--frames 5 --DATA $work/a-file"
  "level without sections|--level 999: data/scenes_small.csv has no section|--frames 5 --level 999"
  "frames not a number|--frames: \"five\" is not a frame count|--frames five"
  "stats every 0 frames|--stats-every: \"0\" is not a frame count from 1|--frames 5 --stats-every 0"
  "seed out of range|--seed: \"4294967296\" is not a number|--seed 4294967296"
  "window without a height|--window: \"800\" is not WIDTHxHEIGHT|--window 800"
  "flag without its value|--script needs a value|--frames 5 --script"
  "unknown flag|unknown option \"--fast\"|--fast"
  "content folder without --watch|--content is what --watch watches: it needs --watch|--frames 5 --content $work/a-folder"
  "missing content folder|--content $work/missing: does not exist|--frames 5 --watch --content $work/missing"
  "content folder that is a file|--content $work/a-file: not a folder|--frames 5 --watch --content $work/a-file"
)

n=0
for c in "${cases[@]}"; do
  IFS='|' read -r what text args <<< "$c"
  n=$((n + 1))
  data="$work/data-$n"
  # --DATA stands for --data-dir given by the case itself.
  if [[ "$args" == *"--DATA "* ]]; then args="${args/--DATA /--data-dir }"; else args="--data-dir $data $args"; fi
  rc=0
  # shellcheck disable=SC2086 # the arguments are split as a shell user would type them
  timeout 60 "$bin/quorel" --headless $args > "$work/out.txt" 2> "$work/err.txt" < /dev/null || rc=$?
  [ "$rc" = 2 ] || fail "$what: exit $rc, not 2: $(cat "$work/err.txt")"
  grep -qF -- "quorel: $text" "$work/err.txt" || fail "$what: no \"quorel: $text\" in: $(cat "$work/err.txt")"
  [ "$(wc -l < "$work/err.txt")" = 1 ] || fail "$what: not one line: $(cat "$work/err.txt")"
  [ ! -e "$work/x.png" ] && [ ! -e "$work/y.png" ] || fail "$what: a screenshot was written"
  [ ! -e "$data/settings.json" ] || fail "$what: the game ran"
done

# The same options, well formed, run.
"$bin/quorel" --headless --frames 5 --data-dir "$work/good" --script "$work/ok-script.txt" \
  --screenshot 5:"$work/x.png" --trace "$work/t.jsonl" 2> "$work/err.txt" || fail "a good command line: $(cat "$work/err.txt")"
test -s "$work/x.png" || fail "a good command line wrote no screenshot"
echo "$n bad command lines refused"
