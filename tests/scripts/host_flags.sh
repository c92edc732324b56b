#!/usr/bin/env bash
# --help lists every flag the host takes, and the flags the documentation lists are those.
set -eu
bin="${QUOREL_BINARY_DIR:?}"
src="${QUOREL_SOURCE:?}"
help=$("$bin/quorel" --help)
taken=$(grep -oE '"--[a-z-]+"' "$src/app/HostOptions.cpp" | tr -d '"' | sort -u)
documented=$(grep -oE '^\| `--[a-z-]+' "$src/docs/host.md" | sed 's/^| `//' | sort -u)
listed=$(printf '%s\n' "$help" | grep -oE '^  --[a-z-]+' | sed 's/^  //' | sort -u)
status=0
for f in $taken; do
  printf '%s\n' "$listed" | grep -qxF -- "$f" || { echo "--help does not list $f"; status=1; }
  printf '%s\n' "$documented" | grep -qxF -- "$f" || { echo "docs/host.md does not list $f"; status=1; }
done
for f in $listed; do
  printf '%s\n' "$taken" | grep -qxF -- "$f" || { echo "--help lists $f, which the host does not take"; status=1; }
done
"$bin/quorel" --version | grep -qE '^quorel [0-9]+\.[0-9]+\.[0-9]+$' || { echo "--version"; status=1; }
[ $status -eq 0 ] && echo ok
exit $status
