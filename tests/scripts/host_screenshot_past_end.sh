#!/usr/bin/env bash
# A screenshot the run never reaches, because the game ended before its frame, fails the run
# and says which; the one that was reached is written. The game ends early here on the
# problem screen of a store that is a folder, whose reason is said once, and a key.
set -u
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

mkdir -p "$work/d/serverdata.db"
# The login, and with it the problem, comes after the logo's four seconds.
printf '300 key Space down\n302 key Space up\n' > "$work/key.txt"
rc=0
timeout 120 "$bin/quorel" --headless --data-dir "$work/d" --script "$work/key.txt" --trace "$work/t.jsonl" \
  --screenshot 3:"$work/ok.png" --screenshot 400:"$work/late.png" 2> "$work/err" < /dev/null || rc=$?
[ "$rc" = 1 ] || fail "a run that could not take its last screenshot exited $rc: $(cat "$work/err")"
grep -q '"event":"problem"' "$work/t.jsonl" || fail "no problem screen: $(cat "$work/err")"
grep -q -- "--screenshot 400:$work/late.png: not written, the run ended at frame 30[0-9]" "$work/err" ||
  fail "no message naming the shot: $(cat "$work/err")"
test -s "$work/ok.png" || fail "the reachable screenshot was not written"
test ! -e "$work/late.png" || fail "an unreachable screenshot exists"
[ "$(grep -c "serverdata.db is a folder" "$work/err")" = 1 ] || fail "the store's reason, not once: $(cat "$work/err")"

"$bin/quorel" --headless --frames 5 --data-dir "$work/e" --screenshot 5:"$work/last.png" || fail "a reachable last-frame shot failed"
test -s "$work/last.png" || fail "the last-frame screenshot was not written"
echo ok
