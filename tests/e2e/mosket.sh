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

input in 'abcdef\r\nghijkl\r\n'
runs "insert blanks" "3 2 in out" 'ab  cdef\r\ngh  ijkl\r\n'
runs "delete bytes" "3 -2 in out" 'abef\r\nghkl\r\n'
runs "insert at 1 writes at the very end too" "1 2 in out" '  abcdef\r\n  ghijkl\r\n  '
runs "column past the line" "7 2 in out" 'abcdef\r\nghijkl\r\n'
runs "blank written for a dropped byte" "2 -3 4 1 in out" 'a ef\r\ng kl\r\n'
runs "line ends are position 0" "7 1 0 -1 in out" 'abcdefghijkl'
runs "later pair may be zero" "3 -2 0 0 in out" 'abef\r\nghkl\r\n'
input in 'abcdef\r\nghijkl'
runs "end of an unterminated line has a position" "7 2 in out" 'abcdef\r\nghijkl  '
input in 'ab\r\n\032cd'
runs "marker is never written" "1 1 in out" ' ab\r\n '
input in '\032'
runs "only a marker" "1 -1 in out" ''
: >in
runs "empty input" "1 1 in out" ' '
input in 'a\000\377b\r\n'
runs "NUL and 255 are data" "2 -1 in out" 'a\377b\r\n'
input in "a'b,c\r\n"
runs "quotes mean nothing here" "2 -2 in out" 'a,c\r\n'
input in 'x,"ab'
runs "input ends inside a quote" "2 1 in out" 'x ,"ab'

# A line longer than 32767 bytes: no column comes round again.
head -c 70000 /dev/zero | tr '\0' x >in
{ printf ' '; cat in; } >expected_long
$runner "$bin/mosket$suffix" 1 1 in out >/dev/null 2>&1
cmp -s out expected_long && pass || fail "a line of 70000 bytes"
rm -f expected_long

common_file_checks "3 2"
finish
