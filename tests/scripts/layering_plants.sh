#!/usr/bin/env bash
# The layering check catches what it is there for: in a copy of the tree, each planted
# include across a layer makes it fail naming the file, and the copy without one passes.
set -u
src="${QUOREL_SOURCE:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for d in engine Classes app tools; do cp -r "$src/$d" "$work/"; done
check() { QUOREL_SOURCE="$work" bash "$src/tests/scripts/layering.sh" 2>&1; }

if ! out=$(check); then
  echo "the unchanged copy fails the layering check:"
  echo "$out"
  exit 1
fi

failed=0
# file in the copy | line planted at its end | what the check must name
cases=(
  'Classes/ProcessMsg.cpp|#include "UIInteractive.h"|Classes/ProcessMsg.cpp'
  'Classes/StoreFile.h|#include "GameInfo.h"|Classes/StoreFile.h'
  'Classes/SqlliteTable.cpp|#include "engine/scene/Scene.h"|Classes/SqlliteTable.cpp'
  'engine/platform/Platform.h|#include "engine/render/Types.h"|engine/platform/Platform.h'
  'engine/base/Log.h|#include "engine/image/Image.h"|engine/base/Log.h'
  'engine/render/Renderer.h|#include "engine/scene/Node.h"|engine/render/Renderer.h'
)
for c in "${cases[@]}"; do
  IFS='|' read -r file line named <<<"$c"
  cp "$work/$file" "$work/$file.orig"
  printf '%s\n' "$line" >> "$work/$file"
  if out=$(check); then
    echo "planted in $file, passed: $line"
    failed=1
  elif ! grep -qF "$named" <<<"$out"; then
    echo "planted in $file, the failure does not name it: $line"
    echo "$out"
    failed=1
  fi
  mv "$work/$file.orig" "$work/$file"
done
[ "$failed" -eq 0 ] || exit 1
echo "every planted include fails the layering check"
