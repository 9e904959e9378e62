#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with address and undefined-behaviour sanitizers) and runs each
# for the given number of seconds (default 60) on a working copy of its starting corpus. Not part of CI.
# usage: scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-60}
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=(profile_fuzz body_fuzz html_cleanup_fuzz html_view_fuzz)

bash scripts/install-deps.sh --fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

declare -A CORPUS=([profile_fuzz]=profile [body_fuzz]=body [html_cleanup_fuzz]=html [html_view_fuzz]=view)
declare -A DICT=([profile_fuzz]=profile [body_fuzz]=body [html_cleanup_fuzz]=html [html_view_fuzz]=html)
# The view's inputs reach the selector, nesting and layout limits within 64 KB; each must end within
# 30 s (a body at the layout bound takes about 2 s a layout in a release build, several times that
# under these sanitizers, and the target lays out, paints and asks the document several times).
# (Qt and fontconfig keep font caches for the life of the process: leak reports there are not ours.)
declare -A EXTRA=([html_view_fuzz]="-max_len=65536 -timeout=30")
declare -A ASAN=([html_view_fuzz]="detect_leaks=0")
status=0
for t in "${TARGETS[@]}"; do
  c=${CORPUS[$t]}
  work=build/fuzz/corpus-$c
  mkdir -p "$work"
  cp -n fuzz/corpus/$c/* "$work/" 2>/dev/null || true
  # The view starts from the minimal cases where it and a browser parted ways, too.
  [ "$t" = html_view_fuzz ] && cp -n tests/data/html-samples/cases/*.html "$work/"
  echo "== $t for ${SECONDS_EACH}s"
  # shellcheck disable=SC2086
  if ! ASAN_OPTIONS=${ASAN[$t]:-} build/fuzz/fuzz/$t "$work" -dict=fuzz/${DICT[$t]}.dict -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 ${EXTRA[$t]:-} \
      -artifact_prefix=build/fuzz/$t- -print_final_stats=1 2>build/fuzz/$t.log; then
    echo "$t found a problem: see build/fuzz/$t.log and build/fuzz/$t-*"
    status=1
  fi
  grep -E "stat::number_of_executed_units|Done" build/fuzz/$t.log | tail -n 2 || true
done
exit $status
