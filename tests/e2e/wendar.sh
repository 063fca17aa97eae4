#!/bin/sh
# wendar end to end: sh wendar.sh BIN_DIR
program=wendar
title='Ebberlin'
usage_line='\nUsage: wendar [input file A] [input file B] [result file]'
description='\nThis program concats two files so they appear side by side.'
. "$(dirname "$0")/lib.sh"

usage "no words" ""
usage "two words" "a b"

input a 'abc\r\ndef\r\n'
input b '12\r\n34\r\n'
runs "join" "a b out" 'abc12\r\ndef34\r\n'
runs "fourth word ignored" "a b out d" 'abc12\r\ndef34\r\n'
input a 'x\r\ny\r\nz\r\n'
input b 'p\r\nq\r\n'
runs "A longer: one more line of A" "a b out" 'xp\r\nyq\r\nz'
input a 'x\r\n'
input b 'p\r\nq\r\nr\r\n'
runs "B longer: its lines alone" "a b out" 'xp\r\nq\r\nr\r\n'
input a 'x\r\ny\r\n'
input b 'p\r\nq'
runs "B without a last line end" "a b out" 'xp\r\nyq'
: >b
runs "empty B" "a b out" 'x'
input a 'ab\rcd\r\nef\r\n'
input b '1\r\n2\r\n'
runs "a lone CR in A ends nothing" "a b out" 'abcd1\r\nef2\r\n'
input a 'a\032b\r\nc\r\n'
input b '1\r\n2\r\n3\r\n'
runs "marker in A ends that line only" "a b out" 'a1\r\nb2\r\nc3\r\n'
input a 'a\r\nb\r\n'
input b '1\r\n\0322\r\n'
runs "marker in B ends the pass" "a b out" 'a1\r\nb'
input b '\032'
runs "B only a marker" "a b out" 'a'
input a '\032'
input b '1\r\n2\r\n'
runs "A only a marker" "a b out" '1\r\n2\r\n'
: >a
: >b
runs "both empty" "a b out" ''
input a '"x,\r\n'
input b "'y"
runs "inputs end inside quotes" "a b out" "\"x,'y"
input a '\000\377\n'
input b '\377\000\n'
runs "NUL and 255 are data" "a b out" '\000\377\377\000\n'
input a 'x\r\n'
runs "same file as A and B" "a a out" 'xx\r\n'

# The result is never one of the inputs, whichever it is.
input a 'a\r\n'
input b 'b\r\n'
fails "result is B" "a b b" b
fails "result is A" "a b a" a
rm -f out
fails "B missing" "a nope out" nope
[ -e out ] && fail "B missing" "the result was created"
common_file_checks "b"
finish
