#!/usr/bin/env bash
# The whole game killed with SIGKILL twelve times during a winning run of level 101 (its
# play, the end countdown, the result's request and reply, a tutorial step's settings write,
# the hub's purchases) and started again after each: the store is whole and holds the
# progress before the run or after one of its requests, the settings are whole, and the next
# start logs in as the same player with the same coins. `scripts/killtest 100` kills more.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
src="${QUOREL_SOURCE:?}"
python3 "$src/scripts/killtest" 12 --seed 29 --build "$bin" --no-build
