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
# SDL belongs to the backend, the build-time art generators and the tests that drive them.
bad=$(grep -rlnE '#\s*include\s*[<"]SDL' "$root/engine" "$root/Classes" "$root/app" "$root/tools" \
      | grep -vE "^$root/(engine/backend|tools/gen)/" || true)
if [ -n "$bad" ]; then
  echo "SDL is used only in engine/backend/ and tools/gen/:"
  echo "$bad"
  exit 1
fi
echo "layering ok"
