#!/usr/bin/env bash
# Who may include whom. The platform layer never reaches into the game or the host; each
# engine module includes only the modules it links (engine/CMakeLists.txt); the store and
# the server stand below the screens. QUOREL_SOURCE names the tree to look at.
set -u
root="${QUOREL_SOURCE:?}"
failed=0
fail() {
  echo "$1"
  echo "$2"
  failed=1
}

bad=$(grep -rnE '^\s*#\s*include\s*"' "$root/engine" --include='*.h' --include='*.cpp' \
      | grep -vE '#\s*include\s*"engine/' || true)
[ -z "$bad" ] || fail "engine/ may include only engine/ headers with quotes:" "$bad"
bad=$(grep -rnE '#\s*include\s*[<"](\.\./)*(Classes|app)/' "$root/engine" || true)
[ -z "$bad" ] || fail "engine/ never includes the game or the host:" "$bad"
# The game has no branch that asks whether the bot drives it: nothing of the game or the
# platform knows the bot.
bad=$(grep -rnE '#\s*include\s*[<"](\.\./)*bot/|#\s*include\s*"(Autoplay|Bot[A-Za-z]*)\.h"' "$root/engine" "$root/Classes" || true)
[ -z "$bad" ] || fail "engine/ and Classes/ may not include the bot:" "$bad"
# SDL belongs to the backend, the build-time art generators and the tests that drive them.
bad=$(grep -rlnE '#\s*include\s*[<"]SDL' "$root/engine" "$root/Classes" "$root/app" "$root/bot" "$root/tools" \
      | grep -vE "^$root/(engine/backend|tools/gen)/" || true)
[ -z "$bad" ] || fail "SDL is used only in engine/backend/ and tools/gen/:" "$bad"

# Each engine module and the modules it may include: itself and what it links, directly or
# through them, as quorel_engine_module(NAME qe_DEP ...) states it.
declare -A links=()
while read -r name deps; do
  links[$name]=$(tr ' ' '\n' <<<"$deps" | sed -n 's/^qe_//p' | tr '\n' ' ')
done < <(sed -nE 's/^\s*quorel_engine_module\(([a-z]+)\s*([^)]*)\).*/\1 \2/p' "$root/engine/CMakeLists.txt")
if [ ${#links[@]} -eq 0 ]; then
  fail "no engine module found in engine/CMakeLists.txt" ""
fi
reach() { # the modules reachable from $1, one a line
  local seen=" $1 " todo="$1" next m
  while [ -n "$todo" ]; do
    next=""
    for m in $todo; do
      for d in ${links[$m]:-}; do
        case "$seen" in *" $d "*) ;; *) seen+="$d "; next+=" $d" ;; esac
      done
    done
    todo="$next"
  done
  tr ' ' '\n' <<<"$seen" | sed '/^$/d'
}
for dir in "$root"/engine/*/; do
  module=$(basename "$dir")
  if [ -z "${links[$module]+set}" ]; then
    fail "engine/$module/ is no module of engine/CMakeLists.txt" ""
    continue
  fi
  allowed=$(reach "$module" | paste -sd'|')
  bad=$(grep -rnE '^\s*#\s*include\s*"engine/[a-z]+/' "$dir" --include='*.h' --include='*.cpp' \
        | grep -vE "#\s*include\s*\"engine/($allowed)/" || true)
  [ -z "$bad" ] || fail "engine/$module/ may include only engine/{${allowed//|/,}}/ (what qe_$module links):" "$bad"
done

# The store and the server: they read the data tables and engine/base, answer through the
# reply sink they are given, and include no scene, screen, HUD or game-wide state.
server="ProcessMsg StoreFile SqlliteDBase SqlliteTable NetMessage ShopOffers"
below="$server Table CSVTable Field"
allowed=$(tr ' ' '|' <<<"$below")
for name in $server; do
  for file in "$root/Classes/$name.h" "$root/Classes/$name.cpp"; do
    [ -f "$file" ] || continue
    bad=$(grep -nE '^\s*#\s*include\s*"' "$file" \
          | grep -vE "#\s*include\s*\"(($allowed)\.h|engine/base/[A-Za-z]+\.h)\"" || true)
    [ -z "$bad" ] || fail "${file#"$root"/} is below the screens: it may include only the store, the server, the data tables and engine/base/:" "$bad"
  done
done

[ "$failed" -eq 0 ] || exit 1
echo "layering ok"
