#!/usr/bin/env bash
# Every test runs with the leak checker on, and under the test run's settings a program
# that loses memory fails: its own leaks are never among the suppressed library caches.
set -u
case ":${ASAN_OPTIONS:-}:" in
  *:detect_leaks=1:*) ;;
  *) echo "the tests run without leak detection (ASAN_OPTIONS=${ASAN_OPTIONS:-})"; exit 1 ;;
esac
supp=$(tr ':' '\n' <<<"${LSAN_OPTIONS:-}" | sed -n 's/^suppressions=//p')
if [ -z "$supp" ] || [ ! -f "$supp" ]; then
  echo "LSAN_OPTIONS names no suppression file: ${LSAN_OPTIONS:-}"
  exit 1
fi
compiler=$(command -v c++ || command -v g++ || true)
if [ -z "$compiler" ]; then echo "skipped: no C++ compiler to build the probe"; exit 77; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/probe.cpp" <<'CPP'
#include <cstdio>
int* gKept; // reachable to the end: not a leak
int main()
{
    gKept = new int[8];
    int* lost = new int[64];
    lost[0] = 1;
    std::printf("%d\n", lost[0]);
    lost = nullptr;
    return 0;
}
CPP
"$compiler" -std=c++17 -O0 -g -fsanitize=address -fno-omit-frame-pointer "$work/probe.cpp" -o "$work/probe" \
  || { echo "the probe does not build"; exit 1; }
"$work/probe" > "$work/out.txt" 2>&1
rc=$?
if [ "$rc" -eq 0 ] || ! grep -q "LeakSanitizer: detected memory leaks" "$work/out.txt"; then
  echo "a leaking program passed under the test settings (exit $rc):"
  cat "$work/out.txt"
  exit 1
fi
if ! grep -q "256 byte(s) leaked in 1 allocation(s)" "$work/out.txt"; then
  echo "the leak report counts something other than the one lost block:"
  cat "$work/out.txt"
  exit 1
fi
echo "leaks fail"
