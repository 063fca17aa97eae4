#!/bin/sh
# mosket end to end: sh mosket.sh BIN_DIR
program=mosket
title='\nMirrowen'
usage_line='\nUsage: mosket [column] [number of columns to insert or delete] [input] [output]'
description='\nThis program inserts or deletes columns from a file.'
. "$(dirname "$0")/lib.sh"

usage "no words" ""
usage "three words" "3 2 in"
usage "word 1 zero" "0 2 in out"
usage "word 2 zero" "3 0 in out"

case_table

# A line longer than 32767 bytes: no column comes round again.
head -c 70000 /dev/zero | tr '\0' x >in
{ printf ' '; cat in; } >expected_long
"$bin/mosket" 1 1 in out >/dev/null 2>&1
cmp -s out expected_long && pass || fail "a line of 70000 bytes"
rm -f expected_long

common_file_checks "3 2"
finish
