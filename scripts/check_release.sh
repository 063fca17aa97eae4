#!/usr/bin/env bash
# Checks the release from a fresh build: `cmake --install` puts the programs
# and manual pages in place, every manual page renders without a warning,
# and the Debian package carries the right metadata and, when this runs as
# root with apt, installs working programs and pages (removed again after).
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() { if "$@"; then echo "ok: $*"; else echo "FAILED: $*"; failed=1; fi; }

cmake -S . -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DLINEWRIGHT_TESTS=OFF \
  -DLINEWRIGHT_HARDEN=ON -DLINEWRIGHT_STATIC_RUNTIME=ON >/dev/null
cmake --build "$work/build" -j 4 >/dev/null
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
version=$(sed -n 's/^project(linewright VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
for program in tarvin mosket prunel wendar; do
  check test -x "$work/prefix/bin/$program"
  # The C++ runtime is linked in: only the C library is loaded at start.
  check sh -c "! readelf -d '$work/prefix/bin/$program' | grep -q 'NEEDED.*lib\(stdc++\|gcc_s\)'"
  check test -f "$work/prefix/share/man/man1/$program.1.gz"
  # groff is quiet on a clean page; every warning is shown.
  warnings=$(zcat "$work/prefix/share/man/man1/$program.1.gz" | groff -ww -z -man 2>&1)
  check test -z "$warnings"
  [ -z "$warnings" ] || echo "$warnings"
  check sh -c "MANWIDTH=80 man -l '$work/prefix/share/man/man1/$program.1.gz' | grep -q 'SEE ALSO'"
  # The page names the version it documents, in its heading and its footer.
  check sh -c "zcat '$work/prefix/share/man/man1/$program.1.gz' | head -1 | grep -q '\"linewright $version\"'"
  check sh -c "MANWIDTH=80 man -l '$work/prefix/share/man/man1/$program.1.gz' | tail -1 | grep -q 'linewright $version'"
done
check test -f "$work/prefix/share/doc/linewright/copyright"
"$work/prefix/bin/tarvin" 3 -1 examples/people.csv "$work/people.csv" >/dev/null
check cmp -s "$work/people.csv" <(printf 'id,name,phone\r\n1,"Smith, Ann",0113 496 0000\r\n2,Patel,01904 000000\r\n3,'"'"'Lee, Bo'"'"',028 0000 0000\r\n')
check sh -c "'$work/prefix/bin/prunel' | grep -q 'linewright $version'"

(cd "$work/build" && cpack -G DEB >/dev/null 2>&1)
deb=$(ls "$work"/build/linewright_*.deb)
info=$(dpkg-deb -I "$deb")
for field in "Package: linewright" "Version: $version" "Maintainer: " "Description: " "Depends: libc6"; do
  check grep -q "$field" <<<"$info"
done
check sh -c "dpkg-deb -c '$deb' | grep -q './usr/share/man/man1/prunel.1.gz'"
check sh -c "dpkg-deb -c '$deb' | grep -q './usr/share/doc/linewright/changelog.gz'"
# Debian's own checker: no error or warning, hardened and stripped programs.
if command -v lintian >/dev/null; then
  status=0
  lintian --allow-root --pedantic -I --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    status=$?
  cat "$work/lintian.log"
  check test "$status" -eq 0
  check sh -c "! grep -q 'hardening-\|unneeded-section' '$work/lintian.log'"
else
  echo "FAILED: lintian is not installed (Debian package lintian)"
  failed=1
fi

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null && ! dpkg -s linewright >/dev/null 2>&1; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >/dev/null 2>&1
  check test -x /usr/bin/prunel
  (cd "$work" && prunel 21 7 "$OLDPWD/examples/ledger.txt" amounts.txt >/dev/null)
  check cmp -s "$work/amounts.txt" <(printf ' 120.00\r\n  15.50\r\n1200.75\r\n')
  check sh -c "man -w wendar | grep -q /usr/share/man/man1/wendar.1"
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -q linewright >/dev/null
fi

[ "$failed" -eq 0 ] && echo "release checks passed"
exit "$failed"
