#!/usr/bin/env bash
# Every C++ file is as .clang-format writes it (format with: clang-format -i FILE).
set -u
root="${QUOREL_SOURCE:?}"
cd "$root"
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 1; }
bad=()
while IFS= read -r f; do
  clang-format --style=file "$f" | cmp -s - "$f" || bad+=("$f")
done < <(git ls-files '*.cpp' '*.h')
if [ ${#bad[@]} -gt 0 ]; then
  echo "not formatted (clang-format -i FILE):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "formatting ok"
