#!/usr/bin/env bash
# The player's folder as a shell user meets it: relative folders are the working folder's,
# the player survives damaged settings, a second process on the folder is refused at once,
# and command lines that cannot mean what they say are refused with one line.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
res="${QUOREL_RESOURCES:?}"
work=$(mktemp -d)
game=""
cleanup() {
  if [ -n "$game" ]; then kill "$game" 2>/dev/null || true; wait "$game" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$*"; exit 1; }

players() {
  python3 - "$1" <<'PY'
import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute("select count(*) from qr_user").fetchone()[0])
PY
}
ssid() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["ssid"])' "$1"; }

# --- A relative data folder keeps one player across starts; relative resources start.
cd "$work"
"$bin/quorel" --headless --frames 400 --data-dir rel --seed 3
first=$(ssid rel/settings.json)
"$bin/quorel" --headless --frames 400 --data-dir rel --seed 4
[ "$(ssid rel/settings.json)" = "$first" ] || fail "a relative --data-dir drew a new player"
[ "$(players rel/serverdata.db)" = 1 ] || fail "a relative --data-dir made a second player"
cd "$(dirname "$res")"
"$bin/quorel" --headless --frames 10 --data-dir "$work/r2" --resources "$(basename "$res")" \
  || fail "a relative --resources does not start"
cd "$work"

# --- Settings damaged, their copy gone: the player who logged in last goes on.
printf '{"ssid": 12' > rel/settings.json
rm -f rel/settings.json.bak
"$bin/quorel" --headless --frames 400 --data-dir rel --seed 5 2>/dev/null
[ "$(ssid rel/settings.json)" = "$first" ] || fail "damaged settings cut the player off"
[ "$(players rel/serverdata.db)" = 1 ] || fail "damaged settings made a second player"
ls rel/settings.json.corrupt-* >/dev/null || fail "the damaged settings were not kept"

# --- One process per folder: a second game and serve are refused at once.
"$bin/quorel" --headless --data-dir "$work/shared" --seed 6 &
game=$!
for _ in $(seq 100); do [ -s "$work/shared/settings.json" ] && break; sleep 0.1; done
[ -s "$work/shared/settings.json" ] || fail "the first game did not start"
rc=0
timeout 20 "$bin/quorel" --headless --frames 400 --data-dir "$work/shared" 2> err.txt || rc=$?
[ "$rc" = 1 ] || fail "a second game on the folder exited $rc: $(cat err.txt)"
grep -q "$work/shared.*in use" err.txt || fail "the refusal does not name the folder: $(cat err.txt)"
rc=0
timeout 20 "$bin/quorel-tool" serve --db "$work/shared/serverdata.db" < /dev/null > out.txt 2> err.txt || rc=$?
[ "$rc" = 1 ] || fail "serve on the game's store exited $rc: $(cat err.txt)"
grep -q "$work/shared.*in use" err.txt || fail "serve's refusal does not name the folder: $(cat err.txt)"
kill "$game"; wait "$game" 2>/dev/null || true; game=""
# Once the game has ended the folder is free again.
echo '{"type":0,"body":{"n_ss_id":5}}' | "$bin/quorel-tool" serve --db "$work/shared/serverdata.db" > out.txt
grep -q '"b_result":true' out.txt || fail "serve after the game: $(cat out.txt)"

# --- Command lines that cannot mean what they say.
printf '5 key Spcae down\n' > badkey.txt
printf '0 down 10 10\n' > frame0.txt
mkfifo fifo.db
check() { # WHAT EXPECTED_RC EXPECTED_TEXT COMMAND...
  local what=$1 want=$2 text=$3; shift 3
  local rc=0
  timeout 20 "$@" > out.txt 2> err.txt < /dev/null || rc=$?
  [ "$rc" = "$want" ] || fail "$what: exit $rc, not $want: $(cat err.txt)"
  grep -q -- "$text" err.txt || fail "$what: no \"$text\" in: $(cat err.txt)"
  [ "$(wc -l < err.txt)" = 1 ] || fail "$what: not one line: $(cat err.txt)"
}
check "empty --data-dir" 2 "data-dir: the folder name is empty" "$bin/quorel" --headless --frames 1 --data-dir ""
check "folder as --script" 2 "is a folder" "$bin/quorel" --headless --frames 1 --data-dir d --script "$work"
check "unknown key" 2 '"Spcae" is not a key name' "$bin/quorel" --headless --frames 1 --data-dir d --script badkey.txt
check "frame 0" 2 "frame 0" "$bin/quorel" --headless --frames 1 --data-dir d --script frame0.txt
check "serve in a missing folder" 2 "does not exist" "$bin/quorel-tool" serve --db "$work/missing/s.db"
[ ! -e "$work/missing" ] || fail "serve created the missing folder"
check "a FIFO as the store" 1 "FIFO" "$bin/quorel-tool" serve --db "$work/fifo.db"
echo ok
