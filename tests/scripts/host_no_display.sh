#!/usr/bin/env bash
# Started without any window system (no display, no Wayland runtime folder), the game says
# so itself, first and once, and exits 1: no line from the libraries comes before its own.
set -u
bin="${QUOREL_BINARY_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rc=0
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER \
  timeout 60 "$bin/quorel" --frames 5 --data-dir "$work/d" > "$work/out.txt" 2> "$work/err.txt" < /dev/null || rc=$?
if [ "$rc" = 0 ]; then echo "SDL found a screen here (a console's): nothing to refuse"; exit 77; fi
[ "$rc" = 1 ] || { echo "exit $rc, not 1: $(cat "$work/err.txt")"; exit 1; }
first=$(head -n 1 "$work/err.txt")
case "$first" in
  "quorel: no display: no window system answers"*) ;;
  *) echo "the first line is not the game's: $(cat "$work/err.txt")"; exit 1 ;;
esac
if grep -q "XDG_RUNTIME_DIR" "$work/err.txt"; then echo "a library's complaint: $(cat "$work/err.txt")"; exit 1; fi
[ "$(wc -l < "$work/err.txt")" = 1 ] || { echo "more than the one line: $(cat "$work/err.txt")"; exit 1; }
echo ok
