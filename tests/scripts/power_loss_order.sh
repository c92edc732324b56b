#!/usr/bin/env bash
# What a power cut can take is what the kernel had not yet put on the disk. Watched with
# strace: the server answers a request only after the store's log was synced since its last
# write to it (so an answered request outlives a power cut), and a settings file is synced
# before it is renamed over the old one, and its folder after (so one whole copy is on the
# disk, old or new, whenever the power goes).
set -u
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v strace > /dev/null || { echo "SKIPPED: strace is not installed (scripts/setup installs it)" >&2; exit 77; }
# Leak detection does not run under ptrace; the other tests check for leaks.
export ASAN_OPTIONS=detect_leaks=0
calls="trace=openat,write,pwrite64,pwritev,fsync,fdatasync,rename,renameat,renameat2,close"
if ! strace -f -qq -e trace=none -o /dev/null true 2> "$work/probe.txt"; then
  echo "SKIPPED: strace cannot trace here: $(cat "$work/probe.txt")" >&2
  exit 77
fi

# The store: a login, coins bought and a level saved, one reply each.
printf '%s\n' '{"type":0,"body":{"n_ss_id":4711}}' \
  '{"type":2,"body":{"b_gem":false,"n_money":100,"b_ret_val":true,"b_gift":false}}' \
  '{"type":1,"body":{"n_user_id":1,"n_money":20,"n_scene_id":101,"n_star_num":3,"n_equip_num":0,"n_item_num":0}}' \
  > "$work/requests.txt"
mkdir -p "$work/store"
strace -f -qq -e "$calls" -o "$work/serve.strace" "$bin/quorel-tool" serve --db "$work/store/serverdata.db" \
  < "$work/requests.txt" > "$work/replies.txt" 2> "$work/serve.err" || { echo "serve failed:"; cat "$work/serve.err"; exit 1; }
[ "$(grep -c '"b_result":true' "$work/replies.txt")" = 3 ] || { echo "the requests were not answered:"; cat "$work/replies.txt"; exit 1; }

# The settings: a first start writes them (the new player's id).
mkdir -p "$work/data"
strace -f -qq -e "$calls" -o "$work/game.strace" "$bin/quorel" --headless --frames 300 --data-dir "$work/data" \
  2> "$work/game.err" || { echo "the game failed:"; cat "$work/game.err"; exit 1; }
[ -s "$work/data/settings.json" ] || { echo "the first start wrote no settings"; exit 1; }

python3 - "$work/serve.strace" "$work/game.strace" "$work/data" <<'PY'
import os, re, sys
CALL = re.compile(r'^(\d+)\s+(\w+)\((.*)\)\s+=\s+(-?\d+)')

def calls(path):
    for line in open(path, errors="replace"):
        m = CALL.match(line)
        if m:
            yield m.group(2), m.group(3), int(m.group(4))

def path_arg(args, n=0):
    return re.findall(r'"((?:[^"\\]|\\.)*)"', args)[n]

def fd_arg(args):
    return int(args.split(",")[0])

faults = []
# The store: every answer to fd 1 comes after a sync of each store file written since its last sync.
opened, dirty, answers = {}, set(), 0
for name, args, rc in calls(sys.argv[1]):
    if name == "openat" and rc >= 0:
        opened[rc] = path_arg(args)
        dirty.discard(rc)
    elif name in ("write", "pwrite64", "pwritev") and rc > 0:
        fd = fd_arg(args)
        if fd == 1 and 'reply' in args:
            answers += 1
            unsynced = sorted(opened[f] for f in dirty)
            if unsynced:
                faults.append("reply %d was given before %s were synced" % (answers, ", ".join(unsynced)))
        elif opened.get(fd, "").endswith(("serverdata.db", "serverdata.db-wal")):
            # The shared-memory index (-shm) is rebuilt from the log after a cut.
            dirty.add(fd)
    elif name in ("fsync", "fdatasync") and rc == 0:
        dirty.discard(fd_arg(args))
    elif name == "close" and rc == 0:
        fd = fd_arg(args)
        if fd in dirty:
            faults.append("%s was closed with writes never synced" % opened.get(fd))
        opened.pop(fd, None)
        dirty.discard(fd)
if answers != 3:
    faults.append("%d replies seen in the trace of the server, not 3" % answers)

# The settings: NAME.tmp synced after its last write, renamed over NAME, then NAME's folder synced.
data = os.path.realpath(sys.argv[3])
opened, synced, waiting, renames = {}, {}, [], 0
for name, args, rc in calls(sys.argv[2]):
    if name == "openat" and rc >= 0:
        opened[rc] = path_arg(args)
        synced[rc] = True
    elif name in ("write", "pwrite64", "pwritev") and rc > 0 and fd_arg(args) in opened:
        synced[fd_arg(args)] = False
    elif name in ("fsync", "fdatasync") and rc == 0:
        fd = fd_arg(args)
        synced[fd] = True
        if fd in opened and opened[fd].rstrip("/") in waiting:
            waiting.remove(opened[fd].rstrip("/"))
    elif name == "close" and rc == 0:
        fd = fd_arg(args)
        if fd in opened and opened[fd].endswith(".tmp"):
            # What it held must have been synced before it was let go.
            if not synced.get(fd, True):
                faults.append("%s was closed with writes never synced" % opened[fd])
        opened.pop(fd, None)
    elif name.startswith("rename") and rc == 0:
        src, dst = path_arg(args, 0), path_arg(args, 1)
        if "settings.json" not in dst:
            continue
        renames += 1
        if any(p == src and not synced.get(fd, True) for fd, p in opened.items()):
            faults.append("%s was renamed over %s before it was synced" % (src, dst))
        waiting.append(os.path.dirname(dst).rstrip("/"))
if renames == 0:
    faults.append("the first start renamed no settings file into place")
for folder in waiting:
    faults.append("the folder %s was not synced after a settings file was renamed into it" % folder)

for f in faults:
    print(f)
sys.exit(1 if faults else 0)
PY
[ $? = 0 ] || exit 1
echo ok
