#!/bin/sh
# tarvin end to end: sh tarvin.sh BIN_DIR
program=tarvin
title='\nQuorrel'
usage_line='\nUsage: tarvin [column] [number of columns to insert or delete] [input] [output]'
description='\nThis program inserts or deletes comma delimited columns from a file.'
. "$(dirname "$0")/lib.sh"

# Command line
usage "no words" ""
usage "three words" "2 1 in"
usage "word 1 zero" "0 1 in out"
usage "word 2 not a number" "2 x in out"
usage "word 2 wraps to zero" "2 65536 in out"

case_table

# The frame takes the files as the last two words.
input in 'a,b,c\r\nd,e,f\r\n'
runs "files are the last two words" "2 1 9 9 in out" 'a,,b,c\r\nd,,e,f\r\n'

# Input from a pipe, and a field far longer than any buffer. On Windows
# there is no /dev/stdin: the long field comes from a file instead.
input in 'a,b,c\r\nd,e,f\r\n'
if [ -z "$windows" ]; then
  cat in | "$bin/tarvin" 2 -1 /dev/stdin out >/dev/null 2>&1
  [ "$(od -c out)" = "$(printf 'a,c\r\nd,f\r\n' | od -c)" ] && pass || fail "input from a pipe"
fi
# The apostrophe makes one field of the whole line, up to its CR.
{ printf "'"; head -c 700000 /dev/zero | tr '\0' x; printf ',y\r\n'; } >long
{ printf ","; head -c 700004 long; printf ',\n,'; } >"$h/expected_long"
if [ -z "$windows" ]; then
  cat long | "$bin/tarvin" 1 1 0 1 /dev/stdin out >/dev/null 2>&1
else
  "$bin/tarvin" 1 1 0 1 long out >/dev/null 2>&1
fi
cmp -s out "$h/expected_long" && pass || fail "a 700 kB field"
# Two long fields whose fate hangs on their terminators (column 1 takes a
# comma in front of a field ended by a comma, not of one ended by CR): each
# waits in the temporary file, the second, shorter one over the first.
{ printf "'"; head -c 700000 /dev/zero | tr '\0' x; printf '\r\n'
  printf "'"; head -c 400000 /dev/zero | tr '\0' y; printf ',z\r\n'; } >long
{ cat long; printf ','; } >"$h/expected_long"
"$bin/tarvin" 1 1 long out >/dev/null 2>&1
cmp -s out "$h/expected_long" && pass || fail "two long fields from a file"
if [ -z "$windows" ]; then
  cat long | "$bin/tarvin" 1 1 /dev/stdin out >/dev/null 2>&1
  cmp -s out "$h/expected_long" && pass || fail "two long fields from a pipe"
fi
rm -f long

# A name outside every single-byte code page of Windows (Ł is not in
# cp1252): the input opens, the result is made under the name given, and a
# message shows the name as given. Wine takes the words' bytes in the
# locale's character set: UTF-8 here.
saved_lc_all=${LC_ALL-}
export LC_ALL=C.UTF-8
input 'Łukasz data.csv' 'a,b,c\r\n'
runs "an input named outside cp1252" "2 1 'Łukasz data.csv' out" 'a,,b,c\r\n'
"$bin/tarvin" 2 1 'Łukasz data.csv' 'wynik Łódź.csv' >/dev/null 2>"$h/stderr"
printf 'a,,b,c\r\n' >"$h/expected"
cmp -s 'wynik Łódź.csv' "$h/expected" && pass || fail "a result named outside cp1252" "$(ls)"
refused "a missing name outside cp1252" "2 1 'Łukasz brak.csv' out" 'Łukasz brak.csv'
rm -f 'Łukasz data.csv' 'wynik Łódź.csv'
if [ -n "$saved_lc_all" ]; then LC_ALL=$saved_lc_all; else unset LC_ALL; fi

# On Windows a message quotes a name in double quotes, and cmd.exe reads
# the quoted name back as the name: a batch file with it pasted in runs.
if [ -n "$windows" ] && [ -n "$runner" ]; then
  name="O'Brien & Co (1).csv"
  "$bin/tarvin" 2 1 "$name" out >/dev/null 2>"$h/stderr"
  word=$(tr -d '\r' <"$h/stderr" | sed 's/^tarvin: cannot open //; s/: No such file or directory$//')
  if [ "$word" = "\"$name\"" ]; then pass; else fail "a name in double quotes" "$(cat "$h/stderr")"; fi
  input "$name" 'a,b,c\r\n'
  printf '@"Z:%s" 2 1 %s pasted\r\n' "$(printf '%s' "$built/tarvin.exe" | tr / '\\')" "$word" >paste.bat
  $runner cmd /c paste.bat >/dev/null 2>"$h/stderr"
  printf 'a,,b,c\r\n' >"$h/expected"
  if cmp -s pasted "$h/expected"; then
    pass
  else
    fail "a quoted name pasted back into cmd.exe" "$(cat paste.bat)" "$(cat "$h/stderr")"
  fi
  rm -f "$name" paste.bat pasted
fi

common_file_checks "2 1"
finish
