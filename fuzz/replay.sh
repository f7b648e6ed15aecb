#!/usr/bin/env bash
# Replays every file of the given folders through a libFuzzer program.
set -euo pipefail
target=$1; shift
files=()
for d in "$@"; do
  [ -d "$d" ] || continue
  while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$d" -type f -print0)
done
[ ${#files[@]} -eq 0 ] && exit 0
exec "$target" -runs=0 "${files[@]}"
