#!/usr/bin/env bash
# Replays a libFuzzer program over its seeds and the regressions kept for it,
# run by run, as ReplayMain.cpp does in the other builds:
#   replay.sh TARGET CORPUS_DIR REGRESSIONS_DIR
# A folder that is missing, a run without seeds or a program without runs fails.
set -euo pipefail
target=$1 corpus=$2 regressions=$3
fail() { echo "FAILED: $*" >&2; exit 1; }
for d in "$corpus" "$regressions"; do [ -d "$d" ] || fail "no folder $d"; done
runs=$(ZELVO_FUZZ_TYPE=list "$target")
[ -n "$runs" ] || fail "$target has no runs"
while read -r run type; do
  [ -d "$corpus/$run" ] || fail "no seed folder $corpus/$run (fuzz/make_seeds.sh)"
  files=()
  while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$corpus/$run" -type f -print0)
  [ ${#files[@]} -gt 0 ] || fail "no seeds in $corpus/$run"
  while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$regressions" -maxdepth 1 -type f -name "$run-*" -print0)
  ZELVO_FUZZ_TYPE=$type "$target" -runs=0 "${files[@]}"
done <<<"$runs"
