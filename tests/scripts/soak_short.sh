#!/usr/bin/env bash
# The soak, short, on the test build: the bot plays five minutes of the campaign from a new
# player's save (levels, wins, the hub's purchases); the game leaks nothing at its exit (leak
# detection is on in the tests' environment), the search paths and open files do not grow,
# and the store is whole and holds what the last replies said. Memory and time per frame are
# left to `scripts/soak` on the release build: this build holds freed memory back.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
src="${QUOREL_SOURCE:?}"
python3 "$src/scripts/soak" 5 --build "$bin" --no-build --no-timing --every 2000 --seed 3
