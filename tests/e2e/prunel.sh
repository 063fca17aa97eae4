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

input in 'abcdef\r\ngh\r\n'
runs "extract" "2 3 in out" 'bcd\r\nh\r\n'
runs "range past the line" "5 10 in out" 'ef\r\n\r\n'
runs "negative count gives the line ends" "3 -2 in out" '\r\n\r\n'
runs "position 0 in the range doubles line ends" "-1 3 in out" 'a\r\r\n\ng\r\r\n\n'
input in 'abc\r\n'
runs "a line that reaches into the range" "2 10 in out" 'bc\r\n'
runs "a range wholly before position 0 leaves line ends single" "-5 3 in out" '\r\n'
runs "a negative count leaves line ends single" "-2 -1 in out" '\r\n'
input in 'abcdef\r\ngh\r\n'
runs "words after the fourth are ignored" "2 3 in out extra" 'bcd\r\nh\r\n'
runs "range bound wraps" "32767 2 in out" '\r\n\r\n'
input in 'abcdef'
runs "no line ends is one line" "2 2 in out" 'bc'
input in 'abc\032def\r\n'
runs "marker ends the input" "1 5 in out" 'abc'
input in '\032'
runs "only a marker" "1 5 in out" ''
input in 'x,"abc'
runs "input ends inside a quote" "2 3 in out" ',"a'
: >in
runs "empty input" "1 5 in out" ''
input in 'a\000\377b\r\n'
runs "NUL and 255 are data" "2 2 in out" '\000\377\r\n'

# A line of 70,000 bytes: positions past 32767 match no column.
{ head -c 70000 /dev/zero | tr '\0' x; printf '\r\n'; } >in
$runner "$bin/prunel$suffix" 1 5 in out >/dev/null 2>&1
[ "$(od -c out)" = "$(printf 'xxxxx\r\n' | od -c)" ] && pass || fail "a line of 70000 bytes"

common_file_checks "2 3"
finish
