#!/bin/sh
# A large job split at line ends with GNU parallel, run in parts and joined
# in order, against one whole run: the rule docs/large-jobs.md gives for
# splitting, and its recipe.
# sh parts.sh BIN_DIR
program=tarvin
title='\nQuorrel'
usage_line='\nUsage: tarvin [column] [number of columns to insert or delete] [input] [output]'
description='\nThis program inserts or deletes comma delimited columns from a file.'
. "$(dirname "$0")/lib.sh"

if [ -n "$runner" ]; then
  skip "large jobs in parts: GNU parallel and /dev/stdin need a Unix system, not $runner"
  finish
fi

# A large job split at line ends and run in parts, joined in order, gives
# the bytes of one whole run when no insertion reaches the end-of-input
# position and no Ctrl-Z stands before the end.
if command -v parallel >/dev/null 2>&1; then
  csv_lines 2000 >big.csv
  for job in "tarvin 2 -1" "tarvin 3 2" "mosket 3 2 5 -2" "prunel 2 9"; do
    set -- $job
    "$bin/$1" "$2" "$3" ${4:+"$4" "$5"} big.csv whole >/dev/null 2>&1
    parallel --pipepart -a big.csv --block 4k -k -j 4 \
      "'$bin/$1' $2 $3 ${4:+$4 $5} /dev/stdin /dev/fd/3 3>&1 >/dev/null" >parts 2>"$h/stderr"
    if [ -s whole ] && cmp -s whole parts; then
      pass
    else
      fail "$job in parts with GNU parallel" "$(cmp whole parts 2>&1)" "$(head -3 "$h/stderr")"
    fi
  done
  # The recipe of docs/large-jobs.md, word for word.
  if has_recipe docs/large-jobs.md parts; then
    "$bin/tarvin" 3 -1 big.csv whole >/dev/null 2>&1
    PATH=$bin:$PATH sh -c "$(recipe docs/large-jobs.md parts)" 2>"$h/stderr"
    status=$?
    if [ "$status" -eq 0 ] && [ -s whole ] && cmp -s whole out.csv; then
      pass
    else
      fail "the recipe of docs/large-jobs.md" "status $status, $(cmp whole out.csv 2>&1)" "$(head -3 "$h/stderr")"
    fi
  fi
  rm -f big.csv whole parts out.csv
else
  skip "large jobs in parts: GNU parallel is not installed (Debian package parallel)"
fi

finish
