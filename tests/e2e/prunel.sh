#!/bin/sh
# prunel end to end: sh prunel.sh BIN_DIR
program=prunel
title='Saldrin'
usage_line='\nUsage: prunel [column] [columns to extract] [input file] [result file]'
description='\nThis program extracts a specific set of columns to another file.'
. "$(dirname "$0")/lib.sh"

usage "no words" ""
usage "three words" "2 3 in"
usage "word 1 zero" "0 5 a b"
usage "word 2 not a number" "3 x a b"

case_table

input in 'abcdef\r\ngh\r\n'
runs "words after the fourth are ignored" "2 3 in out extra" 'bcd\r\nh\r\n'

# A line of 70,000 bytes: positions past 32767 match no column.
{ head -c 70000 /dev/zero | tr '\0' x; printf '\r\n'; } >in
"$bin/prunel" 1 5 in out >/dev/null 2>&1
[ "$(od -c out)" = "$(printf 'xxxxx\r\n' | od -c)" ] && pass || fail "a line of 70000 bytes"

# Blank lines by the thousand between lines: each kept as it is, and the
# result, where every line is shorter than the range, the input itself.
{ yes abcdefgh | head -n 25000; yes '' | head -n 60000; yes abcdefgh | head -n 40000; } >in
"$bin/prunel" 1 63 in out >/dev/null 2>&1
status=$?
[ "$status" -eq 0 ] && cmp -s in out && pass || fail "60000 blank lines between lines" "status $status"

common_file_checks "2 3"
finish
