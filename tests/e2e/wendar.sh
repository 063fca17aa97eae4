#!/bin/sh
# wendar end to end: sh wendar.sh BIN_DIR
program=wendar
title='Ebberlin'
usage_line='\nUsage: wendar [input file A] [input file B] [result file]'
description='\nThis program concats two files so they appear side by side.'
. "$(dirname "$0")/lib.sh"

usage "no words" ""
usage "two words" "a b"

case_table two_inputs

input a 'abc\r\ndef\r\n'
input b '12\r\n34\r\n'
runs "fourth word ignored" "a b out d" 'abc12\r\ndef34\r\n'
input a 'x\r\n'
runs "same file as A and B" "a a out" 'xx\r\n'

# The result is never one of the inputs, whichever it is.
input a 'a\r\n'
input b 'b\r\n'
refused "result is B" "a b b" b
refused "result is A" "a b a" a
rm -f out
refused "B missing" "a nope out" nope
[ -e out ] && fail "B missing" "the result was created"
common_file_checks "b"
finish
