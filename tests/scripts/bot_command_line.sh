#!/usr/bin/env bash
# The bot's flags on the command line: a bad combination or a strategy that does not exist
# is refused before anything runs (exit 2), naming what is wrong.
set -u
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "10 key J down" > "$work/play.txt"
check() {
  local want="$1"
  shift
  "$bin/quorel" --headless --frames 5 --data-dir "$work/data" "$@" > /dev/null 2> "$work/err.txt"
  local rc=$?
  if [ $rc -ne 2 ] || ! grep -q -- "$want" "$work/err.txt"; then
    echo "quorel $*: exit $rc, wanted 2 and \"$want\""
    cat "$work/err.txt"
    exit 1
  fi
}
check "--autoplay and --script both drive the game" --autoplay --script "$work/play.txt"
check "--strategy: \"dance\" is not play, rush, rush_all, stand_fire or idle" --autoplay --strategy dance
check "--strategy is for the bot: it needs --autoplay" --strategy rush
check "--strategy needs a value" --autoplay --strategy
check "--record: the file name is empty" --record ""
# And a good one runs: a strategy other than the bot's own play, for a few frames.
"$bin/quorel" --headless --frames 5 --data-dir "$work/data" --autoplay --strategy idle 2> "$work/err.txt" ||
  { echo "--autoplay --strategy idle was refused"; cat "$work/err.txt"; exit 1; }
echo ok
