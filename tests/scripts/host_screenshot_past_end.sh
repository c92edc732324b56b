#!/usr/bin/env bash
# A screenshot the run never reaches (past --frames, or frame 0) fails the run and says
# which; one that is reached is written and the run succeeds.
set -u
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for shot in 9 0; do
  if "$bin/quorel" --headless --frames 5 --data-dir "$work/d" \
      --screenshot 3:"$work/ok.png" --screenshot "$shot":"$work/late.png" 2>"$work/err"; then
    echo "a run that could not take screenshot $shot exited 0"; exit 1
  fi
  grep -q -- "--screenshot $shot:$work/late.png" "$work/err" || { echo "no message naming the shot:"; cat "$work/err"; exit 1; }
  test -s "$work/ok.png" || { echo "the reachable screenshot was not written"; exit 1; }
  test ! -e "$work/late.png" || { echo "an unreachable screenshot exists"; exit 1; }
  rm -f "$work/ok.png"
done
"$bin/quorel" --headless --frames 5 --data-dir "$work/d" --screenshot 5:"$work/last.png" || { echo "a reachable last-frame shot failed"; exit 1; }
test -s "$work/last.png" || { echo "the last-frame screenshot was not written"; exit 1; }
echo ok
