#!/bin/sh
# The frame's edges end to end, for what only a whole process on a Unix
# system shows: devices, closed descriptors, memory and file-size limits,
# signals, names that a message must not let run over its line.
# sh edges.sh BIN_DIR
program=prunel
title='Saldrin'
usage_line='\nUsage: prunel [column] [columns to extract] [input file] [result file]'
description='\nThis program extracts a specific set of columns to another file.'
. "$(dirname "$0")/lib.sh"

if [ -n "$windows" ]; then
  skip "every case: they need a Unix system, not Windows under $runner"
  finish
fi

# as NAME TITLE: the program the next cases run.
as() { program=$1 title=$2; }
as_tarvin() { as tarvin '\nQuorrel'; }
as_prunel() { as prunel 'Saldrin'; }
as_wendar() { as wendar 'Ebberlin'; }

# closed_refused NAME STATUS MESSAGE: status 1 and standard error the one
# line MESSAGE.
closed_refused() {
  if [ "$2" -eq 1 ] && [ "$(cat "$h/stderr")" = "$3" ]; then
    pass
  else
    fail "$1" "status $2" "$(cat "$h/stderr")"
  fi
}

# result_is NAME FILE FORMAT: FILE holds exactly the bytes of FORMAT.
result_is() {
  printf "$3" >"$h/expected"
  if cmp -s "$2" "$h/expected"; then pass; else fail "$1" "$2: $(od -c "$2" | head -3)"; fi
}

input in 'a,b,c\r\nd,e,f\r\n'
mkdir folder

# An input that is a directory is refused when opened, before the result is
# created or truncated.
as_tarvin
echo keep >out
refused "a folder as input keeps an existing result" "2 1 folder out" folder
grep -q "cannot open 'folder'" "$h/stderr" || fail "a folder is refused at opening" "$(cat "$h/stderr")"
result_is "a folder as input keeps an existing result" out 'keep\n'
rm -f out
refused "no result is made for a folder as input" "2 1 folder out" folder
[ -e out ] && fail "no result is made for a folder as input" "out was created"

# A read that fails in the middle of a run: the result keeps what the pass
# made of the bytes before it (here A's first line).
if [ -r /proc/self/mem ]; then
  as_wendar
  fails "a read error keeps what was made before it" "in /proc/self/mem out" /proc/self/mem
  grep -q "cannot read '/proc/self/mem'" "$h/stderr" || fail "a read error is a read error" "$(cat "$h/stderr")"
  result_is "a read error keeps what was made before it" out 'a,b,c'
else
  skip "read errors: no /proc/self/mem"
fi

# Closed standard descriptors: no file the program opens may take their
# place, so no message lands in the result.
as_prunel
if [ -r /proc/self/mem ]; then
  rm -f out
  "$bin/prunel" 1 2 /proc/self/mem out >&- 2>&-
  status=$?
  [ "$status" -eq 255 ] && pass || fail "closed descriptors: the failure still counts" "status $status"
  result_is "closed descriptors: the message stays out of the result" out ''
fi
rm -f out
"$bin/tarvin" 2 1 in out <&- >&- 2>&-
status=$?
[ "$status" -eq 0 ] && pass || fail "closed descriptors: a run goes through" "status $status"
result_is "closed descriptors: a run goes through" out 'a,,b,c\r\nd,,e,f\r\n'

# A name that reaches a closed standard descriptor opens no file: it is
# refused, and nothing is read from or written to the stand-in.
as_tarvin
rm -f out
"$bin/tarvin" 2 1 /dev/stdin out <&- >/dev/null 2>"$h/stderr"
closed_refused "an input on a closed standard input" $? \
  "tarvin: cannot open '/dev/stdin': standard input (descriptor 0) is closed"
[ -e out ] && fail "an input on a closed standard input" "the result was created"
"$bin/tarvin" 2 1 in /dev/stdout >&- 2>"$h/stderr"
closed_refused "a result on a closed standard output" $? \
  "tarvin: cannot create '/dev/stdout': standard output (descriptor 1) is closed"
"$bin/tarvin" 2 1 /dev/fd/2 out >/dev/null 2>&- 3>"$h/stderr"
status=$?
[ "$status" -eq 1 ] && [ ! -e out ] && pass ||
  fail "an input on a closed standard error" "status $status"
if [ -z "$runner" ] && [ -e /proc/self/fd ]; then
  "$bin/tarvin" 2 1 /proc/self/fd/0 out <&- >/dev/null 2>"$h/stderr"
  closed_refused "a closed standard input by /proc/self/fd/0" $? \
    "tarvin: cannot open '/proc/self/fd/0': standard input (descriptor 0) is closed"
  # The reproducer as a user meets it: the pipeline recipe without its 3>&1
  # (descriptor 3 closed first, so that the input is opened on it).
  printf 'a,b,c\r\n' | timeout 20 "$bin/tarvin" 3 -1 /dev/stdin /dev/fd/3 >/dev/null 2>"$h/stderr" 3<&-
  closed_refused "a result on the input's own pipe, by /dev/fd/3" $? \
    "tarvin: cannot create '/dev/fd/3': it is the same file as input '/dev/stdin'"
fi
# /dev/null named is a file as any, even with the standard descriptors
# closed.
rm -f out
"$bin/tarvin" 2 1 /dev/null out <&- >&- 2>&-
status=$?
[ "$status" -eq 0 ] && pass || fail "/dev/null as input with the descriptors closed" "status $status"
result_is "/dev/null as input with the descriptors closed" out ''

# Standard output that is an input: refused before the banner, so that the
# input keeps every byte, whether standard output writes over it or after it.
cp in kept
"$bin/tarvin" 2 1 in out 1<>in 2>"$h/stderr"
closed_refused "standard output over the input" $? \
  "tarvin: cannot write standard output: it is the same file as input 'in'"
"$bin/tarvin" 2 1 in /dev/stdout >>in 2>"$h/stderr"
closed_refused "standard output after the input" $? \
  "tarvin: cannot write standard output: it is the same file as input 'in'"
cmp -s in kept && pass || fail "standard output that is an input: the input kept" "$(od -c in | head -3)"
mv kept in
rm -f out
# wendar's second input that does not open, after the first has opened: the
# first is still checked against standard output, and keeps every byte.
as_wendar
cp in kept
mkdir -p folder
for second in missing folder; do
  "$bin/wendar" in "$second" out 1<>in 2>"$h/stderr"
  status=$?
  cmp -s in kept && [ "$status" -eq 1 ] && [ "$(wc -l <"$h/stderr")" -eq 1 ] && pass ||
    fail "standard output over input A, input B '$second' not opened: A kept" "status $status" \
      "$(cat "$h/stderr")" "$(od -c in | head -3)"
  cp kept in
done
"$bin/wendar" in /dev/stdin out 1<>in <&- 2>"$h/stderr"
status=$?
cmp -s in kept && [ "$status" -eq 1 ] && pass ||
  fail "standard output over input A, input B a closed standard input: A kept" "status $status" \
    "$(od -c in | head -3)"
mv kept in
rmdir folder
# Input B on a closed standard output: its own message, not standard
# output's.
"$bin/wendar" in /dev/stdout out >&- 2>"$h/stderr"
closed_refused "input B on a closed standard output" $? \
  "wendar: cannot open '/dev/stdout': standard output (descriptor 1) is closed"
as_tarvin


# Out of memory: under the smallest address-space limit that lets the
# program start, its run's memory cannot be had; no file is touched. Under
# an emulator the limit would fall on the emulator, which can hang at it.
limit=''
if [ -z "$runner" ]; then
  for kib in $(seq 1024 128 65536); do
    if (ulimit -v "$kib" && "$bin/prunel") >/dev/null 2>&1; then
      limit=$kib
      break
    fi
  done
fi
if [ -n "$limit" ]; then
  echo keep >out
  (ulimit -v "$limit" && exec "$bin/prunel" 1 2 in out) >"$h/stdout" 2>"$h/stderr"
  status=$?
  if [ "$status" -eq 255 ] && [ "$(cat "$h/stderr")" = "prunel: out of memory" ]; then
    pass
  else
    fail "out of memory: one line and 255 (limit $limit KiB)" "status $status" "$(cat "$h/stderr")"
  fi
  result_is "out of memory: the result is untouched" out 'keep\n'
elif [ -n "$runner" ]; then
  skip "memory limits: under $runner the limit would fall on the emulator, not the program"
else
  skip "out of memory: the program does not start under any limit tried (a sanitizer build?)"
fi

# A large input is read ahead and written behind on threads of their own,
# and on four processors or more its lines are edited by several workers at
# once: the result is the same bytes as on one processor, where the run
# reads and writes in its own thread, and as from a pipe. One line longer
# than the stretches the workers take ends the stretches there.
csv_lines 40000 >big.csv
head -c 1000 big.csv >small.csv
{
  head -c 300000 big.csv
  i=0
  while [ "$i" -lt 8000 ]; do
    printf '"a long line, %d",' "$i"
    i=$((i + 1))
  done
  printf '\r\n'
  cat big.csv
} >long.csv
if command -v taskset >/dev/null 2>&1; then
  for job in "tarvin 2 -1" "tarvin 1 1" "mosket 3 2" "prunel 2 9"; do
    set -- $job
    for input in big.csv long.csv; do
      taskset -c 0 "$bin/$1" "$2" "$3" "$input" one >/dev/null 2>&1
      "$bin/$1" "$2" "$3" "$input" many >/dev/null 2>&1
      taskset -c 0-4 "$bin/$1" "$2" "$3" "$input" five >/dev/null 2>&1
      cat "$input" | "$bin/$1" "$2" "$3" /dev/stdin piped >/dev/null 2>&1
      if [ -s one ] && cmp -s one many && cmp -s one five && cmp -s one piped; then
        pass
      else
        fail "$job on $input: the same bytes on one processor, on five, on many and from a pipe"
      fi
    done
  done
  taskset -c 0 "$bin/wendar" big.csv small.csv one >/dev/null 2>&1
  "$bin/wendar" small.csv big.csv many >/dev/null 2>&1
  "$bin/wendar" big.csv small.csv many_a >/dev/null 2>&1
  taskset -c 0 "$bin/wendar" small.csv big.csv one_b >/dev/null 2>&1
  if cmp -s one many_a && cmp -s one_b many; then pass; else fail "wendar: the same bytes threaded"; fi
  rm -f one many five piped many_a one_b long.csv
else
  skip "threaded against one processor: no taskset"
fi

# One pipe named as both of wendar's inputs is read in one order: the first
# read, A's, takes the whole short line, as when A is that line and B is
# empty. Read ahead on a thread for each input, either thread got it.
if [ -e /dev/stdin ]; then
  as_wendar
  input ab 'ab\r\ncd\r\n'
  : >empty
  "$bin/wendar" ab empty expected >/dev/null 2>&1
  same=yes
  for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
    cat ab | "$bin/wendar" /dev/stdin /dev/stdin twice >/dev/null 2>&1
    cmp -s twice expected || same="no, on run $i: $(od -c twice | head -2)"
  done
  if [ -s expected ] && [ "$same" = yes ]; then pass; else fail "one pipe as both inputs" "$same"; fi
  rm -f ab empty expected twice
else
  skip "one pipe as both inputs: no /dev/stdin"
fi
# A thread that cannot start is no failure: under an address-space limit
# that leaves room for the run's memory but not for a thread's stack, the
# run goes on in its own thread, with the same result.
if [ -n "$limit" ]; then
  "$bin/prunel" 2 9 big.csv expected >/dev/null 2>&1
  (ulimit -v $((limit + 6144)) && exec "$bin/prunel" 2 9 big.csv got) >/dev/null 2>"$h/stderr"
  status=$?
  if [ "$status" -eq 0 ] && cmp -s expected got; then
    pass
  else
    fail "no room for threads: the run goes on without them" "status $status" "$(cat "$h/stderr")"
  fi
  rm -f expected got
fi
rm -f big.csv small.csv

# The file-size limit: the write fails and says so, instead of a signal.
i=0
while [ "$i" -lt 3000 ]; do
  echo "line $i of a file larger than the limit"
  i=$((i + 1))
done >lines
(ulimit -f 16 && exec "$bin/prunel" 1 100 lines r) >/dev/null 2>"$h/stderr"
status=$?
if [ "$status" -eq 255 ] && grep -q "^prunel: cannot write 'r': File too large$" "$h/stderr"; then
  pass
else
  fail "a write past the file-size limit is reported" "status $status" "$(cat "$h/stderr")"
fi
size=$(wc -c <r)
if [ "$size" -gt 0 ] && [ "$size" -lt "$(wc -c <lines)" ] && head -c "$size" lines | cmp -s - r; then
  pass
else
  fail "past the file-size limit the result holds what was written" "$(ls -l r)"
fi
rm -f r lines
# A long field that waits in the temporary file, past the same limit: the
# message names the temporary file's folder.
as_tarvin
{ printf "'"; head -c 700000 /dev/zero | tr '\0' x; printf ',y\r\n'; } >long
(ulimit -f 64 && exec "$bin/tarvin" 1 1 long r) >/dev/null 2>"$h/stderr"
status=$?
if [ "$status" -eq 255 ] &&
  grep -q "^tarvin: cannot write a temporary file in '/tmp': File too large$" "$h/stderr"; then
  pass
else
  fail "a failed write of the temporary file names its folder" "status $status" "$(cat "$h/stderr")"
fi
rm -f r long

# Standard output, or the result, a pipe whose reader has gone: no word,
# and the status of a process that SIGPIPE ends (141 in a shell). With
# standard output gone, the run still makes its whole result.
# into_closed_pipe NAME RESULT: tarvin 2 1 with standard output such a pipe.
into_closed_pipe() {
  {
    sleep 0.3
    "$bin/tarvin" 2 1 in "$2" 2>"$h/stderr"
    echo $? >"$h/status"
  } | true
  if [ "$(cat "$h/status")" = 141 ] && [ ! -s "$h/stderr" ]; then
    pass
  else
    fail "$1" "status $(cat "$h/status")" "$(cat "$h/stderr")"
  fi
}
as_tarvin
rm -f out
into_closed_pipe "a closed pipe on standard output" out
result_is "a closed pipe on standard output: the result is whole" out 'a,,b,c\r\nd,,e,f\r\n'
into_closed_pipe "a result on a closed pipe" /dev/stdout
# Read ahead and written behind on threads of their own, edited by several
# workers: the writer's thread meets the closed pipe, and still no word.
csv_lines 40000 >big.csv
for cpus in 0 0-4; do
  if command -v taskset >/dev/null 2>&1; then
    set -- taskset -c "$cpus" "$bin/tarvin"
  else
    set -- "$bin/tarvin"
  fi
  { "$@" 2 -1 big.csv /dev/fd/3 2>"$h/stderr"; echo $? >"$h/status"; } 3>&1 >/dev/null | head -c 10 >/dev/null
  if [ "$(cat "$h/status")" = 141 ] && [ ! -s "$h/stderr" ]; then
    pass
  else
    fail "a result whose reader goes, on processors $cpus" "status $(cat "$h/status")" "$(cat "$h/stderr")"
  fi
done
rm -f big.csv

# A batch over many files goes on past one that cannot be opened: a folder
# among them has status 1, which xargs counts (123 in the end) without
# stopping, where 255 would stop it.
mkdir batch batch/out
i=0
while [ "$i" -lt 200 ]; do
  name=$(printf 'f%03d.csv' "$i")
  if [ "$i" -eq 50 ]; then mkdir "batch/$name"; else printf 'a,b,c\r\n' >"batch/$name"; fi
  i=$((i + 1))
done
(cd batch && printf '%s\0' *.csv | xargs -0 -P 4 -I{} "$bin/tarvin" 3 -1 {} out/{} >/dev/null 2>"$h/stderr")
status=$?
done_files=$(find batch/out -name '*.csv' -size +0 | wc -l)
if [ "$status" -eq 123 ] && [ "$done_files" -eq 199 ] && [ "$(wc -l <"$h/stderr")" -eq 1 ]; then
  pass
else
  fail "a batch goes on past a folder" "xargs status $status, $done_files of 199 done" "$(head -3 "$h/stderr")"
fi
rm -rf batch
# In a pipeline, the banner kept out of the data.
"$bin/tarvin" 2 1 in /dev/fd/3 3>&1 >/dev/null | od -c >"$h/piped"
printf 'a,,b,c\r\nd,,e,f\r\n' | od -c >"$h/expected"
cmp -s "$h/piped" "$h/expected" && pass || fail "the result on a pipe, the banner elsewhere" "$(cat "$h/piped")"

# A name with control bytes or a quote stays on the message's one line.
as_tarvin
name=$(printf "a\nb\033c'd")
"$bin/tarvin" 2 1 "$name" out >/dev/null 2>"$h/stderr"
if [ "$(wc -l <"$h/stderr")" -eq 1 ] &&
  [ "$(cat "$h/stderr")" = "tarvin: cannot open 'a'\$'\\n''b'\$'\\033''c'\\''d': No such file or directory" ]; then
  pass
else
  fail "a name with control bytes is escaped" "$(cat "$h/stderr")"
fi
# "-" is a file name as any other. An input of that name that cannot be
# opened says what standard input is called; a result of that name is a
# file, and standard input is not read.
refused "an input named -" "2 1 - out" -
[ "$(cat "$h/stderr")" = "tarvin: cannot open '-': No such file or directory; standard input is /dev/stdin" ] &&
  pass || fail "an input named - names /dev/stdin" "$(cat "$h/stderr")"
input dash 'a,b,c\r\n'
printf 'x,y\r\n' | "$bin/tarvin" 2 1 dash - >/dev/null 2>&1
result_is "a result named - is a file" ./- 'a,,b,c\r\n'
rm -f ./- dash
# The quoted name pasted back into a shell (one that knows $'...') is the
# name again.
if command -v bash >/dev/null 2>&1; then
  for name in "$(printf "a\nb\033c'd")" "O'Brien data.csv" "O'Brien \$HOME.csv" \
    "$(printf 'tab\there\r')" "$(printf 'bad\303 \377x')" "$(printf '\305\201ukasz data.csv')" \
    '*.csv' '-'; do
    "$bin/tarvin" 2 1 "$name" out >/dev/null 2>"$h/stderr"
    word=$(sed 's/^tarvin: cannot open //; s/: No such file or directory.*$//' "$h/stderr")
    back=$(bash -c "printf '%s' $word")
    if [ "$back" = "$name" ]; then
      pass
    else
      fail "a quoted name pastes back as itself" "$(cat "$h/stderr")" "$(printf '%s' "$back" | od -c | head -2)"
    fi
  done
else
  skip "quoted names pasted back: no bash"
fi
# Standard output and standard error on one terminal: the message starts on
# a line of its own, not at the end of the notice line.
if command -v script >/dev/null 2>&1; then
  script -qc "'$bin/tarvin' 2 1 nope out" /dev/null </dev/null >"$h/screen" 2>&1
  if tr -d '\r' <"$h/screen" | grep -q "^tarvin: cannot open 'nope'"; then
    pass
  else
    fail "a message on the banner's screen starts a new line" "$(od -c "$h/screen" | tail -4)"
  fi
else
  skip "the terminal case: no script(1)"
fi
# Standard output and standard error on two terminals: the message is
# standard error's first byte.
if command -v python3 >/dev/null 2>&1 && [ -z "$runner" ]; then
  python3 - "$bin/tarvin" >"$h/screen" 2>&1 <<'TWO'
import os, pty, subprocess, sys
out_master, out_slave = pty.openpty()
error_master, error_slave = pty.openpty()
child = subprocess.Popen([sys.argv[1], "2", "1", "nope", "out"], stdin=subprocess.DEVNULL,
                         stdout=out_slave, stderr=error_slave)
child.wait()
os.close(out_slave)
os.close(error_slave)
sys.stdout.write(repr(os.read(error_master, 4096)))
TWO
  if grep -q "^b\"tarvin: cannot open 'nope'" "$h/screen"; then
    pass
  else
    fail "a message on a terminal of its own starts at its first byte" "$(cat "$h/screen")"
  fi
fi

finish
