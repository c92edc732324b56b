#!/usr/bin/env bash
# The start-up check of the preload list: the shipped list starts, a list naming an image
# that is not there refuses to start and names it.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
res="${QUOREL_RESOURCES:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bin/quorel" --headless --frames 5 --data-dir "$work/d1" --seed 1

cp -r "$res" "$work/res"
sed -i 's|ress/actor/boss_jixie.png|ress/actor/boss_gone.png|' "$work/res/ress/kvbn.json"
grep -q boss_gone "$work/res/ress/kvbn.json" || { echo "the list did not change"; exit 1; }
set +e
"$bin/quorel" --headless --frames 5 --data-dir "$work/d2" --resources "$work/res" 2> "$work/err.txt"
rc=$?
set -e
test "$rc" = 1 || { echo "exit code $rc, expected 1"; cat "$work/err.txt"; exit 1; }
grep -q 'ress/kvbn.json: "ress/actor/boss_gone.png" (under "actor/") does not exist' "$work/err.txt" ||
  { echo "the fault is not named:"; cat "$work/err.txt"; exit 1; }
echo ok
