# End-to-end checks of one program, in the manner of one line per case:
#
#   input in 'a,b\r\n'                 write a fixture (printf format)
#   runs  "name" "2 1 in out" 'a,,b\r\n'  exit 0, banner only, result bytes
#   usage "name" "0 1 in out"          exit 0, banner and usage, no result
#   fails "name" "2 1 in /dev/full" /dev/full
#                                      exit 255, banner, one message naming the file
#   refused "name" "2 1 nope out" nope exit 1: a file that cannot be opened or
#                                      created, the same one message
#
# Every case also checks that no file but the result changed. The script is
# sourced by a program's script after it sets `program`, `title`, `usage_line`
# and `description`; the first argument is the folder of the built programs.
# LINEWRIGHT_RUNNER (for example wine, or qemu-aarch64 with its words),
# LINEWRIGHT_EXE_SUFFIX and LINEWRIGHT_SYSTEM (the target's, Windows or
# Linux) come from the build, LINEWRIGHT_NEWLINE is what "\n" becomes on
# standard output.

set -u
bin=$(cd "$1" && pwd)
cases=$(cd "$(dirname "$0")/../cases" && pwd)
# The suite's programs, from their one list.
programs=$(sh "$(dirname "$0")/../../scripts/programs.sh") || exit 1
top=$(cd "$(dirname "$0")/../.." && pwd)
runner=${LINEWRIGHT_RUNNER:-}
suffix=${LINEWRIGHT_EXE_SUFFIX:-}
# A Windows build has no /dev/stdin, /dev/full or symbolic links of its
# own; a Linux build under an emulator has them all.
windows=''
[ "${LINEWRIGHT_SYSTEM:-}" = Windows ] && windows=yes
nl=${LINEWRIGHT_NEWLINE:-\\n}
# Messages quote names for the system's shells: 'name' for a POSIX shell,
# "name" for cmd.exe and PowerShell.
q="'"
[ -n "$windows" ] && q='"'
version=${LINEWRIGHT_VERSION:-1.0.0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The program's files live in files/, the harness's own in h/.
h=$work/h
mkdir "$h" "$work/files" && cd "$work/files" || exit 1
# How a program starts is decided here alone: "$bin/NAME" starts it. A build
# with a runner or a suffix gets a script for each program that starts it
# through the runner, so taskset, ulimit, script and parallel start it the
# same way as a case does.
if [ -n "$runner$suffix" ]; then
  built=$bin
  bin=$work/bin
  mkdir "$bin" || exit 1
  for name in $programs; do
    printf '#!/bin/sh\nexec %s '"'%s'"' "$@"\n' "$runner" "$built/$name$suffix" >"$bin/$name"
    chmod +x "$bin/$name"
  done
fi
passed=0
failed=0
skipped=0

notice="\\nlinewright $version (c) 2026 the linewright authors"

# The program's texts as standard output carries them.
text() { printf '%s' "$1" | sed "s/\\\\n/$nl/g"; }

input() { printf "$2" >"$1"; }

# recipe PAGE NAME: the commands of the block that follows the mark
# `<!-- recipe: NAME -->` in PAGE (a path from the top of the tree), word for
# word, less the indent of the block's opening fence.
recipe() {
  awk -v mark="<!-- recipe: $2 -->" '
    index($0, mark) { found = 1; next }
    found && !inside && /^ *```sh/ { inside = 1; match($0, /^ */); indent = RLENGTH; next }
    inside && /^ *```/ { exit }
    inside { print substr($0, indent + 1) }' "$top/$1"
}

# has_recipe PAGE NAME: true when PAGE has the block; a failure saying so
# otherwise.
has_recipe() {
  [ -n "$(recipe "$1" "$2")" ] && return 0
  fail "recipe $2" "no block marked '<!-- recipe: $2 -->' in $1"
  return 1
}

# A listing of every file here but the result, to see that none changed.
fingerprint() { find . -type f ! -name out -exec cksum {} + 2>/dev/null | sort; }

pass() { passed=$((passed + 1)); }
# skip WHAT: cases that cannot run here, and why.
skip() {
  skipped=$((skipped + 1))
  echo "skip: $1"
}
fail() {
  failed=$((failed + 1))
  echo "FAIL: $program: $1"
  shift
  for line in "$@"; do echo "  $line"; done
}

# run ARGS: runs the program on ARGS (shell words), leaving status, stdout
# and stderr in files.
run() {
  before=$(fingerprint)
  eval "set -- $1"
  "$bin/$program" "$@" >"$h/stdout" 2>"$h/stderr" </dev/null
  status=$?
  after=$(fingerprint)
}

inputs_unchanged() { [ "$before" = "$after" ]; }

# ran_as NAME STATUS STDOUT_TEXT: the status and standard output of the run
# are the expected ones; says which is not and returns false otherwise.
ran_as() {
  text "$3" >"$h/expected_stdout"
  if [ "$status" -ne "$2" ]; then
    fail "$1" "exit status $status, expected $2" "$(cat "$h/stderr")"
  elif ! cmp -s "$h/stdout" "$h/expected_stdout"; then
    fail "$1" "standard output: $(od -c "$h/stdout" | head -5)"
  else
    return 0
  fi
  return 1
}

runs() {
  rm -f out
  run "$2"
  printf "$3" >"$h/expected"
  ran_as "$1" 0 "$title$notice" || return
  if [ -s "$h/stderr" ]; then
    fail "$1" "standard error: $(cat "$h/stderr")"
  elif ! cmp -s out "$h/expected"; then
    fail "$1" "result:   $(od -c out | head -4)" "expected: $(od -c "$h/expected" | head -4)"
  elif ! inputs_unchanged; then
    fail "$1" "an input changed"
  else
    pass
  fi
}

usage() {
  rm -f out
  run "$2"
  ran_as "$1" 0 "$title$notice$usage_line$description" || return
  if [ -s "$h/stderr" ] || [ -e out ]; then
    fail "$1" "a file or message appeared"
  elif ! inputs_unchanged; then
    fail "$1" "a file changed"
  else
    pass
  fi
}

# fails NAME ARGS FILE [STATUS]: FILE is what the message must name; the
# status is 255 unless given.
fails() {
  run "$2"
  ran_as "$1" "${4:-255}" "$title$notice" || return
  if [ "$(wc -l <"$h/stderr")" -ne 1 ] || ! grep -qF "$program: " "$h/stderr" ||
    ! grep -qF "$q$3$q" "$h/stderr" || [ "$(head -c "${#program}" "$h/stderr")" != "$program" ]; then
    fail "$1" "standard error: $(cat "$h/stderr")"
  elif ! inputs_unchanged; then
    fail "$1" "an input changed"
  else
    pass
  fi
}

# refused NAME ARGS FILE: an input that cannot be opened or a result that
# cannot be created; status 1, so that a batch goes on with the next file.
refused() { fails "$1" "$2" "$3" 1; }

# The checks every program shares: its rules for files that cannot be used,
# its messages in logs, and a reader of its result that goes away.
# ARGS_BEFORE are the words in front of the file names.
common_file_checks() {
  words=$1
  rm -f out
  input in 'a,b\r\n'
  mkdir -p folder
  refused "input missing" "$words missing.csv out" missing.csv
  [ -e out ] && fail "input missing" "the result was created"
  echo keep >out
  refused "input missing keeps an existing result" "$words missing.csv out" missing.csv
  [ "$(cat out)" = keep ] || fail "input missing keeps an existing result" "it changed"
  rm -f out
  refused "input is a folder" "$words folder out" folder
  refused "result in a missing folder" "$words in nowhere/out" nowhere/out
  refused "result is a folder" "$words in folder" folder
  if [ -w /dev/full ] && [ -z "$windows" ]; then
    fails "result on a full disk" "$words in /dev/full" /dev/full
  fi
  refused "result is the input" "$words in in" in
  if ln -s in link 2>/dev/null && [ -z "$windows" ]; then
    refused "result is a symbolic link to the input" "$words in link" link
  fi
  if ln in hard 2>/dev/null; then
    refused "result is a hard link to the input" "$words in hard" hard
  fi
  rm -f link hard
  cmp -s in /dev/null && fail "result is the input" "the input was emptied"
  if [ -w /dev/full ] && [ -z "$windows" ]; then
    # Standard output that cannot be written is a failure too.
    before=$(fingerprint)
    eval "set -- $words in out"
    "$bin/$program" "$@" >/dev/full 2>"$h/stderr"
    status=$?
    if [ "$status" -eq 255 ] && grep -q "^$program: cannot write standard output" "$h/stderr"; then
      pass
    else
      fail "standard output full" "exit status $status" "$(cat "$h/stderr")"
    fi
  fi
  message_in_logs
  reader_gone
  own_pipes
}

# A result that is the input's own pipe, or the pipe of a standard input
# that nothing reads, would never let the run end: it is refused at once,
# before anything is written into it.
own_pipes() {
  if [ -n "$windows" ] || [ ! -e /dev/stdin ]; then
    return
  fi
  eval "set -- $words /dev/stdin /dev/stdin"
  printf 'a,b,c\r\n' | timeout 20 "$bin/$program" "$@" >/dev/null 2>"$h/stderr"
  pipe_refused "a result that is the input's own pipe" $? "same file as input $q/dev/stdin$q"
  csv_lines 20000 >many.csv
  eval "set -- $words many.csv /dev/stdin"
  echo | timeout 20 "$bin/$program" "$@" >/dev/null 2>"$h/stderr"
  pipe_refused "a result that is the pipe of standard input" $? "pipe of standard input"
  rm -f many.csv
}

# pipe_refused NAME STATUS WORDS: status 1 and one message on the result
# that says WORDS.
pipe_refused() {
  if [ "$2" -eq 1 ] && [ "$(wc -l <"$h/stderr")" -eq 1 ] &&
    grep -qF "$program: cannot create $q/dev/stdin$q: " "$h/stderr" && grep -qF "$3" "$h/stderr"; then
    pass
  else
    fail "$1" "status $2" "$(cat "$h/stderr")"
  fi
}

# The message of a run whose input is missing, in the three forms a log
# takes: one file behind both streams, one pipe behind both, and standard
# error apart. Together the message starts a line of its own after the
# banner; apart it is standard error's first byte.
message_in_logs() {
  eval "set -- $words missing.csv out"
  text "$title$notice" >"$h/banner"
  printf '%s' "$program: cannot open ${q}missing.csv$q" >"$h/message"
  "$bin/$program" "$@" >"$h/log" 2>&1 </dev/null
  in_log "one log file behind both streams" $?
  { "$bin/$program" "$@" 2>&1; echo $? >"$h/status"; } </dev/null | cat >"$h/log"
  in_log "one pipe behind both streams" "$(cat "$h/status")"
  "$bin/$program" "$@" >"$h/stdout" 2>"$h/stderr" </dev/null
  status=$?
  if [ "$status" -eq 1 ] && cmp -s "$h/stdout" "$h/banner" &&
    [ "$(head -c "$(wc -c <"$h/message")" "$h/stderr")" = "$(cat "$h/message")" ]; then
    pass
  else
    fail "standard error apart starts with the message" "status $status" "$(od -c "$h/stderr" | head -3)"
  fi
}

# in_log NAME STATUS: the log is the banner, a line break, then the message.
in_log() {
  banner_size=$(wc -c <"$h/banner")
  head -c "$banner_size" "$h/log" >"$h/log_start"
  tail -c +"$((banner_size + 1))" "$h/log" | tr -d '\r' >"$h/log_rest"
  if [ "$2" -eq 1 ] && cmp -s "$h/log_start" "$h/banner" &&
    [ "$(head -c 1 "$h/log_rest" | od -An -c | tr -d ' ')" = '\n' ] &&
    [ "$(sed -n 2p "$h/log_rest" | head -c "$(wc -c <"$h/message")")" = "$(cat "$h/message")" ]; then
    pass
  else
    fail "$1" "status $2" "$(od -c "$h/log" | tail -4)"
  fi
}

# A reader of the result that goes away (head, in a pipeline) wants no
# more bytes: the run ends without a word, as SIGPIPE ends it (the shell's
# status 141). The result is larger than any pipe holds, so the run is
# still writing when head has gone.
reader_gone() {
  # Standard output first, on every system: the run goes on to its whole
  # result, then ends so.
  rm -f out
  eval "set -- $words in out"
  {
    sleep 0.3
    "$bin/$program" "$@" 2>"$h/stderr"
    echo $? >"$h/status"
  } | true
  if [ "$(cat "$h/status")" = 141 ] && [ ! -s "$h/stderr" ] && [ -s out ]; then
    pass
  else
    fail "a reader of standard output that goes away" "status $(cat "$h/status")" "$(cat "$h/stderr")"
  fi
  if [ -n "$windows" ] || [ ! -d /dev/fd ]; then
    return
  fi
  csv_lines 20000 >many.csv
  eval "set -- $words many.csv /dev/fd/3"
  {
    "$bin/$program" "$@" 2>"$h/stderr"
    echo $? >"$h/status"
  } 3>&1 >/dev/null | head -2 >"$h/head"
  if [ "$(cat "$h/status")" = 141 ] && [ ! -s "$h/stderr" ] && [ "$(wc -l <"$h/head")" -eq 2 ]; then
    pass
  else
    fail "a reader of the result that goes away" "status $(cat "$h/status")" "$(cat "$h/stderr")"
  fi
  rm -f many.csv
}

trim() { printf '%s' "$1" | sed 's/^ *//; s/ *$//'; }

# case_table [two_inputs]: runs every case of the program's table
# (tests/cases/PROGRAM.cases) on files: name | words | input | result, or,
# for a program of two inputs (wendar), name | A | B | result.
case_table() {
  while IFS='|' read -r name second third result; do
    case $name in '#'* | '') continue ;; esac
    name=$(trim "$name")
    if [ "${1:-}" = two_inputs ]; then
      input a "$(trim "$second")"
      input b "$(trim "$third")"
      runs "$name" "a b out" "$(trim "$result")"
    else
      input in "$(trim "$third")"
      runs "$name" "$(trim "$second") in out" "$(trim "$result")"
    fi
  done <"$cases/$program.cases"
}

# csv_lines N: N CR LF lines of fields, quoted ones among them.
csv_lines() {
  i=0
  while [ "$i" -lt "$1" ]; do
    printf '%d,"Name, %d",'"'"'q,%d'"'"',x%d\r\n' "$i" "$i" "$i" "$i"
    i=$((i + 1))
  done
}

# Ends the script: status 1 when a case failed, and 77, which CTest reports
# as skipped, when every case was skipped and none ran.
finish() {
  echo "$passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ] || exit 1
  [ "$passed" -eq 0 ] && [ "$skipped" -gt 0 ] && exit 77
  exit 0
}
