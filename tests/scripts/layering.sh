#!/usr/bin/env bash
# The platform layer never reaches into the game or the host.
set -u
root="${QUOREL_SOURCE:?}"
bad=$(grep -rnE '^\s*#\s*include\s*"' "$root/engine" --include='*.h' --include='*.cpp' \
      | grep -vE '#\s*include\s*"engine/' || true)
if [ -n "$bad" ]; then
  echo "engine/ may include only engine/ headers with quotes:"
  echo "$bad"
  exit 1
fi
bad=$(grep -rnE '#\s*include\s*[<"](\.\./)*(Classes|app)/' "$root/engine" || true)
if [ -n "$bad" ]; then echo "$bad"; exit 1; fi
echo "layering ok"
