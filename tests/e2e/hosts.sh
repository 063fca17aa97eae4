#!/usr/bin/env bash
# The recipes for several hosts of docs/large-jobs.md, run word for word on
# three OpenSSH servers of this machine, each result against one local run,
# byte for byte, on file names with blanks, apostrophes, quotes and a line
# break; then with one host down and one without linewright.
#
#   bash hosts.sh BIN_DIR           the checks (CTest runs this)
#   bash hosts.sh BIN_DIR --bench   what the recipes cost, for bench/FIGURES.md
#
# Each host is an sshd of its own on 127.0.0.2, .3 and .4, started in a mount
# namespace of its own where the host's folder is /root (the home of the
# user the test logs in as) and an empty /run holds sshd's own folder: its
# data in ~/data, its copy of the programs in ~/bin, which the server puts on
# the PATH of every session. Host and user keys, the servers' and the
# client's configurations live in the test's temporary folder; no traffic
# leaves the loopback addresses, and every server ends with the test or,
# at the latest, when its time runs out. Needs root, sshd, unshare and GNU
# parallel; exits 77 without them.
program=hosts
title=''
usage_line=''
description=''
page=docs/large-jobs.md
. "$(dirname "$0")/lib.sh"

bench=''
[ "${2:-}" = --bench ] && bench=yes

need_tool() { command -v "$1" >/dev/null 2>&1 || why="${why:-}${why:+, }no $1"; }
why=''
[ -n "$runner$suffix" ] && why="the hosts run the programs themselves, not through ${runner:-a suffix}"
[ "$(id -u)" = 0 ] || why="${why:-}${why:+, }not root (sshd and mount namespaces need it)"
sshd=$(command -v sshd || echo /usr/sbin/sshd)
[ -x "$sshd" ] || why="${why:-}${why:+, }no sshd (Debian package openssh-server)"
for tool in ssh ssh-keygen parallel unshare mount timeout taskset xargs; do need_tool "$tool"; done
if [ -z "$why" ] && ! unshare -m sh -c 'mount -n -t tmpfs none /run' 2>/dev/null; then
  why="no mount namespace with mounts of its own here"
fi
if [ -n "$why" ]; then
  skip "several hosts over ssh: $why"
  finish
fi

# Every step is bounded: a server lives at most this long, a recipe runs at
# most a minute, a connection waits at most 5 s.
life=300
[ -n "$bench" ] && life=1800

keys=$h/keys
mkdir -p "$keys" "$h/path" "$h/home" "$h/tmp" "$h/log" "$h/system"
# The hosts' system programs: this machine's, but for any linewright it has
# installed, so that a host without ~/bin has none.
ln -s /usr/bin/* "$h/system/" && (cd "$h/system" && rm -f $programs) || exit 1
real_ssh=$(command -v ssh)
ssh-keygen -q -t ed25519 -N '' -C test-user -f "$keys/user" || exit 1
{ printf 'restrict '; cat "$keys/user.pub"; } >"$keys/authorized_keys"
: >"$h/known_hosts"

# The client side: host1 to host3 are names of the client's configuration,
# which the `ssh` first on the PATH reads; GNU parallel starts that `ssh`.
# Any other name goes to a closed port of 127.0.0.1, and no further.
client_config() {
  for n in 1 2 3; do
    printf 'Host host%s\n  HostName 127.0.0.%s\n  Port %s\n  HostKeyAlias host%s\n' \
      "$n" "$((n + 1))" "${port[$n]:-22}" "$n"
  done
  cat <<EOF
Host *
  HostName 127.0.0.1
  Port 9
  ProxyCommand none
  User root
  IdentityFile $keys/user
  IdentitiesOnly yes
  UserKnownHostsFile $h/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 5
  ServerAliveInterval 5
  ServerAliveCountMax 2
  LogLevel ERROR
EOF
}

# start_host N [PROCESSORS]: the Nth host's server, on a free port, its
# sessions on PROCESSORS (taskset's list) when given; false when it does
# not come up.
declare -a port server
start_host() {
  local n=$1 cpus=${2:-} try pid i
  local home=$work/host$n conf=$h/sshd$n.conf
  if [ ! -e "$keys/host$n" ]; then
    ssh-keygen -q -t ed25519 -N '' -C "host$n" -f "$keys/host$n" || return 1
    printf 'host%s %s\n' "$n" "$(cut -d' ' -f1,2 "$keys/host$n.pub")" >>"$h/known_hosts"
  fi
  for try in 1 2 3 4 5 6 7 8; do
    port[$n]=$((20000 + RANDOM % 40000))
    cat >"$conf" <<EOF
ListenAddress 127.0.0.$((n + 1)):${port[$n]}
HostKey $keys/host$n
PidFile $h/sshd$n.pid
AuthorizedKeysFile $keys/authorized_keys
AuthenticationMethods publickey
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PrintMotd no
MaxStartups 200
SetEnv PATH=/root/bin:$h/system
EOF
    rm -f "$h/sshd$n.pid"
    ${cpus:+taskset -c "$cpus"} timeout "$life" unshare -m sh -c '
      mount -n -t tmpfs -o mode=0755 none /run && mkdir /run/sshd &&
      mount -n --bind "$1" /root && exec "$2" -D -f "$3" -E "$4"' \
      sh "$home" "$sshd" "$conf" "$h/log/sshd$n" &
    pid=$!
    for i in $(seq 50); do
      [ -s "$h/sshd$n.pid" ] && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if [ -s "$h/sshd$n.pid" ]; then
      server[$n]=$pid
      client_config >"$h/ssh_config"
      { printf 'Host *\n  ControlMaster auto\n  ControlPath %s/cm-%%C\n  ControlPersist 10s\n' "$h"
        client_config; } >"$h/ssh_config_shared"
      return 0
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  echo "sshd of host$n did not start: $(tail -2 "$h/log/sshd$n")"
  return 1
}

stop_host() {
  local n=$1
  [ -n "${server[$n]:-}" ] || return 0
  kill "${server[$n]}" 2>/dev/null
  wait "${server[$n]}" 2>/dev/null
  server[$n]=''
}

cleanup() {
  for n in 1 2 3; do
    if ls "$h"/cm-* >/dev/null 2>&1; then timeout 5 "$h/path-shared/ssh" -O exit "host$n" 2>/dev/null; fi
    stop_host "$n"
  done
  cd / && rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# A second client keeps one connection to each host open and runs every ssh
# to it through that (ControlMaster, for 10 s after the last).
mkdir -p "$h/path-shared"
printf '#!/bin/sh\nexec %s -F %s "$@"\n' "$real_ssh" "$h/ssh_config" >"$h/path/ssh"
printf '#!/bin/sh\nexec %s -F %s "$@"\n' "$real_ssh" "$h/ssh_config_shared" >"$h/path-shared/ssh"
chmod +x "$h/path/ssh" "$h/path-shared/ssh"
sshpath=$h/path

# install_on N: the host's own copy of the programs, in ~/bin.
install_on() {
  mkdir -p "$work/host$1/bin" "$work/host$1/data"
  for name in $programs; do cp "$bin/$name" "$work/host$1/bin/" || exit 1; done
}

for name in each-host spread split; do has_recipe "$page" "$name"; done

# run_recipe NAME DIR [PROCESSORS]: runs the recipe in DIR as a user's
# shell would, with the test's ssh first on the PATH; leaves status, stdout
# and stderr.
run_recipe() {
  (cd "$2" && PATH="$sshpath:$PATH" HOME="$h/home" TMPDIR="$h/tmp" \
    ${3:+taskset -c "$3"} timeout 60 bash -c "$(recipe "$page" "$1")") >"$h/stdout" 2>"$h/stderr"
  status=$?
}

# The names every folder of files has: blanks, an apostrophe, double
# quotes, a dollar and a backslash, a leading blank and dash, a line break.
names=(plain.csv 'two words.csv' "O'Brien.csv" 'cost $5 "net" \x.csv' ' -lead.csv'
  $'line\nbreak.csv' 'tab	in.csv')

# fill DIR TAG: a file of every name in DIR, each with its own bytes: quoted
# fields, an empty file, one with no last line end, one that a Ctrl-Z ends
# before its last line.
fill() {
  local i=0 name
  mkdir -p "$1"
  for name in "${names[@]}"; do
    i=$((i + 1))
    case $i in
      3) : >"$1/$name" ;;
      4) printf 'a,"%s, q",c,d\r\nno,end' "$2" >"$1/$name" ;;
      5) printf 'a,b,c,%s\r\n\032x,y,z,w\r\n' "$2" >"$1/$name" ;;
      *) csv_lines $((i * 40)) | sed "s/^/$2 $i,/" >"$1/$name" ;;
    esac
  done
}

# reference DIR OUT: one local run on every file of DIR, results in OUT.
reference() {
  local name
  mkdir -p "$2"
  for name in "${names[@]}"; do
    "$bin/tarvin" 3 -1 "$1/$name" "$2/$name" >/dev/null 2>&1 || fail "local run" "on $name"
  done
}

# same_results WHAT GOT WANT: GOT holds the files of WANT, byte for byte,
# and no others.
same_results() {
  local name bad=''
  for name in "${names[@]}"; do
    cmp -s "$2/$name" "$3/$name" || bad="$bad [$name]"
  done
  local count
  count=$(find "$2" -type f -printf x | wc -c)
  [ "$count" -eq "${#names[@]}" ] || bad="$bad ($count files)"
  if [ -z "$bad" ]; then pass; else fail "$1" "results differ:$bad" "$(head -5 "$h/stderr")"; fi
}

# quiet WHAT: the recipe ended with 0 and printed nothing.
quiet() {
  if [ "$status" -eq 0 ] && [ ! -s "$h/stderr" ] && [ ! -s "$h/stdout" ]; then
    pass
  else
    fail "$1" "status $status" "$(head -5 "$h/stderr")"
  fi
}

checks() {
  local n
  for n in 1 2 3; do
    install_on "$n"
    start_host "$n" || { fail "servers" "host$n"; return; }
    fill "$work/host$n/data" "host$n"
    reference "$work/host$n/data" "$h/want$n"
  done
  fill "$work/files/data" local
  reference "$work/files/data" "$h/want"
  csv_lines 3000 >"$work/files/big.csv"
  "$bin/tarvin" 3 -1 "$work/files/big.csv" "$h/big.want" >/dev/null

  # Each host runs its own files and keeps the results.
  run_recipe each-host "$work/files"
  quiet "each host runs its own files"
  for n in 1 2 3; do
    same_results "each host runs its own files: host$n" "$work/host$n/data/out" "$h/want$n"
  done

  # The files of this machine, run on the hosts, the results back here;
  # nothing is left on a host.
  local n before
  before=$(cd "$work" && find host1 host2 host3 | sort)
  run_recipe spread "$work/files/data"
  quiet "files spread to the hosts"
  same_results "files spread to the hosts" "$work/files/data/out" "$h/want"
  if [ "$(cd "$work" && find host1 host2 host3 | sort)" != "$before" ]; then
    fail "files spread to the hosts" "a host's files changed"
  fi

  # The same through one connection to each host that every ssh shares
  # (ControlMaster in the client's configuration): the same results.
  rm -rf "$work/files/data/out"
  sshpath=$h/path-shared run_recipe spread "$work/files/data"
  [ "$status" -eq 0 ] || fail "files spread, connections shared" "status $status" "$(head -5 "$h/stderr")"
  same_results "files spread, connections shared" "$work/files/data/out" "$h/want"

  # One large file in parts over the hosts, joined in order.
  run_recipe split "$work/files"
  if [ "$status" -eq 0 ] && [ ! -s "$h/stderr" ] && cmp -s "$work/files/out.csv" "$h/big.want"; then
    pass
  else
    fail "one large file over the hosts" "status $status" "$(cmp "$work/files/out.csv" "$h/big.want" 2>&1)" \
      "$(head -3 "$h/stderr")"
  fi

  # host2 down, host3 without linewright.
  stop_host 2
  mv "$work/host3/bin" "$work/host3/bin.away"
  rm -rf "$work/host1/data/out" "$work/host3/data/out" "$work/files/data/out"

  run_recipe each-host "$work/files"
  same_results "each host, one down: host1's results" "$work/host1/data/out" "$h/want1"
  # The status is the number of hosts that failed.
  if [ "$status" -eq 2 ] && grep -q '^host2	ssh: connect to host 127.0.0.3' "$h/stderr" &&
    grep -q '^host3	xargs: tarvin: No such file' "$h/stderr" && [ -z "$(ls -A "$work/host3/data/out")" ]; then
    pass
  else
    fail "each host, one down: the failures named" "status $status" "$(cat "$h/stderr")"
  fi

  # The kth file, in the order of the shell's *.csv, went to host k % 3 + 1.
  run_recipe spread "$work/files/data"
  local k=0 wrong='' failed2 failed3 name
  while IFS= read -r -d '' name; do
    k=$((k + 1))
    if [ $((k % 3)) -eq 0 ]; then
      cmp -s "$work/files/data/out/$name" "$h/want/$name" || wrong="$wrong [$name not whole]"
    else
      [ -s "$work/files/data/out/$name" ] && wrong="$wrong [$name not empty]"
    fi
  done < <(cd "$work/files/data" && printf '%s\0' *.csv)
  failed2=$(grep -c '^host2 failed: ' "$h/stderr")
  failed3=$(grep -c '^host3 failed: ' "$h/stderr")
  if [ -z "$wrong" ] && [ "$status" -eq $((k - k / 3)) ] && [ "$failed2" -eq $(((k + 2) / 3)) ] &&
    [ "$failed3" -eq $(((k + 1) / 3)) ] && grep -q 'tarvin: command not found' "$h/stderr"; then
    pass
  else
    fail "files spread, one host down" "status $status, host2 named $failed2 times, host3 $failed3:$wrong" \
      "$(cat "$h/stderr")"
  fi

  # host2's and host3's parts are missing from the result; host1's are there.
  run_recipe split "$work/files"
  local size whole_size
  size=$(wc -c <"$work/files/out.csv")
  whole_size=$(wc -c <"$h/big.want")
  if [ "$status" -ne 0 ] && grep -q 'ssh: connect to host 127.0.0.3' "$h/stderr" &&
    [ "$size" -gt 0 ] && [ "$size" -lt $((whole_size / 2)) ]; then
    pass
  else
    fail "one large file, one host down" "status $status, $size of $whole_size bytes" "$(head -3 "$h/stderr")"
  fi
}

# timed WHAT COMMAND...: runs COMMAND, adds its time in seconds to WHAT's
# list and the processor time of this machine's processes it waited for to
# WHAT's list of those; a run that fails ends the benchmark.
declare -A times cpu
timed() {
  local what=$1 TIMEFORMAT='%R %U %S' real user sys
  shift
  { time "$@"; } 2>"$h/time" || { echo "benchmark: $what failed: $(head -3 "$h/stderr")"; exit 1; }
  read -r real user sys <"$h/time"
  times[$what]="${times[$what]:-} $real"
  cpu[$what]="${cpu[$what]:-} $(echo "$user + $sys" | bc)"
}

# median WHAT [cpu]: the median and the range of WHAT's times, or of its
# processor times.
median() {
  local list=${times[$1]}
  [ "${2:-}" = cpu ] && list=${cpu[$1]}
  printf '%s\n' $list | sort -n | awk '
    { t[NR] = $1 }
    END { printf "%.2f s (%.2f to %.2f)", NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2, t[1], t[NR] }'
}

# row TEXT WHAT: a line of the table: the time and the processor time here.
row() { printf '  %-40s %s, processors here %s\n' "$1" "$(median "$2")" "$(median "$2" cpu)"; }

# local_run DIR PROCESSORS COMMAND: COMMAND in a shell in DIR, on this
# machine's programs, on PROCESSORS.
local_run() {
  (cd "$1" && PATH="$bin:$PATH" taskset -c "$2" timeout 120 bash -c "$3") >"$h/stdout" 2>"$h/stderr"
}
recipe_ok() {
  run_recipe "$@"
  [ "$status" -eq 0 ]
}
shared_recipe_ok() {
  sshpath=$h/path-shared recipe_ok "$@"
}

# Four machines of the same size: this one (the data's) and the three hosts,
# each on processors of its own.
bench() {
  local per=$(($(nproc) / 4)) files=240 rounds=${LINEWRIGHT_BENCH_ROUNDS:-7} n i round
  [ "$per" -ge 1 ] || { echo "benchmark: needs 4 processors or more"; exit 1; }
  local here="0-$((per - 1))" all="0-$(($(nproc) - 1))"
  local many_local="mkdir -p out && printf '%s\0' *.csv | xargs -0 -P \"\$(nproc)\" -I{} tarvin 3 -1 {} out/{} >/dev/null"
  echo "Preparing: $files files of 256 KiB and one of 256 MiB"
  csv_lines 8000 | head -c 262144 >"$h/chunk"
  mkdir -p "$work/files/data"
  for n in 1 2 3; do
    install_on "$n"
    start_host "$n" "$((n * per))-$((n * per + per - 1))" || exit 1
  done
  for i in $(seq -w 1 $files); do
    { printf 'file %s\r\n' "$i"; cat "$h/chunk"; } >"$work/files/data/part $i.csv"
    cp "$work/files/data/part $i.csv" "$work/host$((10#$i % 3 + 1))/data/"
  done
  for i in $(seq 1024); do cat "$h/chunk"; done >"$work/files/big.csv"
  "$bin/tarvin" 3 -1 "$work/files/big.csv" "$h/big.want" >/dev/null
  "$bin/tarvin" 3 -1 "$work/files/data/part 007.csv" "$h/part.want" >/dev/null

  local order=(many_here many_all each_host spread spread_shared big_here big_all split split_shared
    ssh_start ssh_start_curve ssh_copy parallel_start)
  for round in $(seq "$rounds"); do
    # The order turns round each time, so drift of the machine's load falls
    # on every kind alike.
    local kinds=("${order[@]}")
    [ $((round % 2)) -eq 0 ] && kinds=($(printf '%s\n' "${order[@]}" | tac))
    for kind in "${kinds[@]}"; do
      rm -rf "$work/files/data/out" "$work/files/out.csv" "$work"/host?/data/out
      case $kind in
        many_here) timed $kind local_run "$work/files/data" "$here" "$many_local" ;;
        many_all) timed $kind local_run "$work/files/data" "$all" "$many_local" ;;
        each_host) timed $kind recipe_ok each-host "$work/files" "$here" ;;
        spread) timed $kind recipe_ok spread "$work/files/data" "$here" ;;
        spread_shared) timed $kind shared_recipe_ok spread "$work/files/data" "$here" ;;
        big_here) timed $kind local_run "$work/files" "$here" "tarvin 3 -1 big.csv out.csv >/dev/null" ;;
        big_all) timed $kind local_run "$work/files" "$all" "tarvin 3 -1 big.csv out.csv >/dev/null" ;;
        split) timed $kind recipe_ok split "$work/files" "$here" ;;
        split_shared) timed $kind shared_recipe_ok split "$work/files" "$here" ;;
        ssh_start) timed $kind local_run "$work/files" "$here" "PATH=$h/path:\$PATH ssh host1 true" ;;
        ssh_start_curve) timed $kind local_run "$work/files" "$here" "PATH=$h/path:\$PATH ssh -o KexAlgorithms=curve25519-sha256 host1 true" ;;
        ssh_copy) timed $kind local_run "$work/files" "$here" "PATH=$h/path:\$PATH ssh host1 'cat >/dev/null' <big.csv" ;;
        parallel_start) timed $kind local_run "$work/files" "$here" "PATH=$h/path:\$PATH parallel --nonall --tag -S host1,host2,host3 true" ;;
      esac
      # What was timed made the right bytes.
      case $kind in
        many_* | spread*)
          [ "$(ls "$work/files/data/out" | wc -l)" -eq $files ] &&
            cmp -s "$work/files/data/out/part 007.csv" "$h/part.want" ||
            { echo "benchmark: $kind made other results"; exit 1; } ;;
        each_host)
          [ $(($(ls "$work"/host?/data/out | grep -c csv))) -eq $files ] || { echo "benchmark: $kind made other results"; exit 1; } ;;
        big_* | split*)
          cmp -s "$work/files/out.csv" "$h/big.want" || { echo "benchmark: $kind made other bytes"; exit 1; } ;;
      esac
    done
  done

  echo
  echo "$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), $(nproc) processors;" \
    "this machine and each host on $per of them; $rounds rounds, medians (range)"
  echo "$(ssh -V 2>&1 | cut -d, -f1), GNU parallel $(parallel --version | head -1 | awk '{print $3}')"
  echo "many files ($files of 256 KiB, 60 MiB):"
  row "one local run, $per processors" many_here
  row "one local run, $(nproc) processors" many_all
  row "each host its third (each-host)" each_host
  row "sent to the hosts and back (spread)" spread
  row "the same, one connection a host (*)" spread_shared
  echo "one large file (256 MiB):"
  row "one local run, $per processors" big_here
  row "one local run, $(nproc) processors" big_all
  row "in parts over the hosts (split)" split
  row "the same, one connection a host (*)" split_shared
  echo "ssh alone:"
  row "ssh host1 true" ssh_start
  row "the same, key exchange curve25519-sha256" ssh_start_curve
  row "256 MiB through ssh host1 'cat >/dev/null'" ssh_copy
  row "parallel --nonall -S host1,host2,host3 true" parallel_start
  echo "(*) the shared connection's own ssh is not among the processes timed here"
}

if [ -n "$bench" ]; then
  bench
  exit 0
fi
checks
finish
