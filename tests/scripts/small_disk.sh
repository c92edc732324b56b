#!/usr/bin/env bash
# A full disk and a read-only folder, on small filesystems of their own (tmpfs of 1 MB; as
# root, or in a user and mount namespace of its own). Where none can be made the test is
# skipped, loudly. On them: the level's save on a full disk (the SmallDisk suite of
# test_results: told on screen, the earlier progress kept, the save succeeding once there is
# space) and settings in a folder made read-only during the run (the old file stays whole);
# through the game, the start on a full disk and on a read-only folder, whose screens say so,
# and the start that succeeds once the cause is gone.
set -u
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs the rest of this script (with "inside") where a tmpfs can be mounted.
if [ "${1:-}" != inside ]; then
  if [ "$(id -u)" = 0 ]; then
    runner=(unshare -m)
  else
    runner=(unshare -r -m)
  fi
  if ! "${runner[@]}" true 2>/dev/null || ! "${runner[@]}" sh -c "mount -t tmpfs -o size=1m tmpfs '$work'" 2>/dev/null
  then
    echo "SKIPPED: cannot make a small filesystem here (no mount namespace for tmpfs); the full disk is not tested" >&2
    exit 77
  fi
  exec "${runner[@]}" bash "$0" inside
fi

fs="$work/fs"
fs2="$work/fs2"
mkdir -p "$fs" "$fs2"
mount -t tmpfs -o size=1m tmpfs "$fs" && mount -t tmpfs -o size=1m tmpfs "$fs2" || { echo "mount failed"; exit 1; }
status=0
fail() { echo "FAIL: $*"; status=1; }

# The level's save, in process.
QUOREL_SMALL_FS="$fs" QUOREL_SMALL_FS2="$fs2" "$bin/tests/test_results" --gtest_filter='SmallDisk.*' > "$work/gtest.txt" 2>&1 ||
  { cat "$work/gtest.txt"; fail "the SmallDisk suite"; }
grep -q "SKIPPED" "$work/gtest.txt" && { cat "$work/gtest.txt"; fail "the SmallDisk suite skipped"; }
umount "$fs" && mount -t tmpfs -o size=1m tmpfs "$fs"

# The login on a full disk, through the game.
run() { # trace, frames
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$bin/quorel" --headless --frames "$2" --seed 1 \
    --data-dir "$fs/data" --trace "$1" > "$1.out" 2>&1
}
run "$work/t1.jsonl" 300 || { cat "$work/t1.jsonl.out"; fail "the first start"; }
dd if=/dev/zero of="$fs/filler" bs=4k 2>/dev/null
run "$work/t2.jsonl" 300
rc=$?
[ "$rc" = 1 ] || fail "the start on a full disk exits $rc, not 1"
grep '"event":"problem"' "$work/t2.jsonl" | grep -q "disk is full" ||
  { cat "$work/t2.jsonl.out"; grep problem "$work/t2.jsonl"; fail "the screen does not say the disk is full"; }
rm -f "$fs/filler"
run "$work/t3.jsonl" 300 || { cat "$work/t3.jsonl.out"; fail "the start once there is space"; }
login_answered() {
  python3 - "$1" <<'PY'
import json, sys
replies = [e for e in map(json.loads, open(sys.argv[1])) if e["event"] == "reply" and e["type"] == 0]
sys.exit(0 if replies and replies[-1]["body"]["b_result"] else 1)
PY
}
login_answered "$work/t3.jsonl" || fail "the login once there is space"

grep -q '"event":"problem"' "$work/t3.jsonl" && fail "a problem once there is space"

# The start with the folder read-only (nothing of the game holds it open then): the host
# cannot take the folder's lock and says so before anything runs.
mount -o remount,ro "$fs" || fail "remount read-only"
run "$work/t4.jsonl" 300
rc=$?
[ "$rc" = 1 ] || fail "the start on a read-only folder exits $rc, not 1"
grep -q "Read-only file system" "$work/t4.jsonl.out" ||
  { cat "$work/t4.jsonl.out"; fail "the start does not say the folder is read-only"; }
mount -o remount,rw "$fs"
run "$work/t5.jsonl" 300 || { cat "$work/t5.jsonl.out"; fail "the start once the folder is writable"; }
login_answered "$work/t5.jsonl" || fail "the login once the folder is writable"
grep -q '"event":"problem"' "$work/t5.jsonl" && fail "a problem once the folder is writable"
umount "$fs" "$fs2"
[ $status = 0 ] && echo ok
exit $status
