#!/usr/bin/env bash
# Checks the release from a fresh build of the release preset: `cmake
# --install` puts the programs and manual pages in place, every manual page
# renders without a warning, the package preset's Debian package, built in a
# folder of its own, leaves the install's manifest alone, so that the
# README's uninstall recipe takes away what was installed and nothing else;
# the package carries the right metadata and, when this runs as root with
# apt, installs working programs and pages (removed again after); the arm64
# package, from a cross build, is checked but not installed; the Windows
# zip, from a MinGW-w64 build, is unzipped and its programs run under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
# Wine runs in a prefix of its own here, made afresh and ended with the check.
export WINEPREFIX="$work/wine-prefix" WINEDEBUG=-all
trap 'if [ -d "$WINEPREFIX" ]; then { wineserver -k; wineserver -w; } 2>/dev/null || true; fi
  rm -rf "$work"' EXIT
failed=0
check() { if "$@"; then echo "ok: $*"; else echo "FAILED: $*"; failed=1; fi; }

# The presets' own settings, in folders of this check's own. The prefix is
# laid out as Debian's /usr/local is before anything is installed there.
cmake --preset release -B "$work/build" >/dev/null
cmake --build "$work/build" -j 4 >/dev/null
mkdir -p "$work/prefix"/{bin,etc,games,include,lib,sbin,share/man,src}
touch "$work/prefix/bin/kept"
(cd "$work" && find prefix | sort) >"$work/before-install"
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
cp "$work/build/install_manifest.txt" "$work/manifest"
version=$(sed -n 's/^project(linewright VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
programs=$(sh scripts/programs.sh)
for program in $programs; do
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

# check_package DEB: the package's metadata and contents, and Debian's own
# checker: no error or warning, hardened and stripped programs.
check_package() {
  info=$(dpkg-deb -I "$1")
  for field in "Package: linewright" "Version: $version" "Maintainer: " "Description: " "Depends: libc6"; do
    check grep -q "$field" <<<"$info"
  done
  dpkg-deb -c "$1" >"$work/contents"
  for program in $programs; do
    check grep -q " \./usr/bin/$program\$" "$work/contents"
    check grep -q " \./usr/share/man/man1/$program\.1\.gz\$" "$work/contents"
  done
  check sh -c "dpkg-deb -c '$1' | grep -q './usr/share/doc/linewright/changelog.gz'"
  if command -v lintian >/dev/null; then
    status=0
    lintian --allow-root --pedantic -I --fail-on error,warning "$1" >"$work/lintian.log" 2>&1 ||
      status=$?
    cat "$work/lintian.log"
    check test "$status" -eq 0
    check sh -c "! grep -q 'hardening-\|unneeded-section' '$work/lintian.log'"
  else
    echo "FAILED: lintian is not installed (Debian package lintian)"
    failed=1
  fi
}

cmake --preset package -B "$work/package" >/dev/null
cmake --build "$work/package" -j 4 >/dev/null
(cd "$work/package" && cpack -G DEB >/dev/null 2>&1)
deb=$(ls "$work"/package/linewright_*.deb)
check_package "$deb"
check cmp -s "$work/manifest" "$work/build/install_manifest.txt"
# The README's uninstall recipe, word for word but for the prefix and the
# build folder, after the package was built: what the install put in place
# goes, with the folders it made, and nothing else. A file put in one of
# those folders since keeps its folder.
check sh -c "! grep -qv '^$work/prefix/' '$work/build/install_manifest.txt'"
uninstall=$(awk '
  index($0, "<!-- recipe: uninstall -->") { found = 1; next }
  found && /^```sh/ { inside = 1; next }
  inside && /^```/ { exit }
  inside { print }' README.md)
check test -n "$uninstall"
uninstall=${uninstall//\/usr\/local/$work/prefix}
uninstall=${uninstall//build\/release\//$work/build/}
check sh -c "$uninstall"
check diff "$work/before-install" <(cd "$work" && find prefix | sort)
cmake --install "$work/build" --prefix "$work/prefix" >/dev/null
touch "$work/prefix/share/doc/other"
check sh -c "$uninstall"
check diff <(sort - "$work/before-install" <<<$'prefix/share/doc\nprefix/share/doc/other') \
  <(cd "$work" && find prefix | sort)

# The arm64 package, from a cross build with Debian's aarch64 compilers: its
# programs are arm64 ones, and the one run here under qemu-user gives the
# host's result. dpkg-shlibdeps reads no cross libraries, so CMakeLists.txt
# names the dependencies: the host package's, from the same sources,
# compiler and C library.
if command -v aarch64-linux-gnu-g++ >/dev/null && command -v qemu-aarch64 >/dev/null; then
  cmake -S . -B "$work/arm64" --toolchain cmake/aarch64-linux-gnu.cmake -DCMAKE_BUILD_TYPE=Release \
    -DLINEWRIGHT_TESTS=OFF -DLINEWRIGHT_HARDEN=ON -DLINEWRIGHT_STATIC_RUNTIME=ON >/dev/null
  cmake --build "$work/arm64" -j 4 >/dev/null
  (cd "$work/arm64" && cpack -G DEB >/dev/null 2>&1)
  arm64_deb=$(ls "$work"/arm64/linewright_*_arm64.deb)
  check_package "$arm64_deb"
  check test "$(dpkg-deb -f "$arm64_deb" Architecture)" = arm64
  check test "$(dpkg-deb -f "$arm64_deb" Depends)" = "$(dpkg-deb -f "$deb" Depends)"
  dpkg-deb -x "$arm64_deb" "$work/arm64-root"
  for program in $programs; do
    check sh -c "readelf -h '$work/arm64-root/usr/bin/$program' | grep -q 'Machine: *AArch64'"
  done
  qemu-aarch64 -L /usr/aarch64-linux-gnu "$work/arm64-root/usr/bin/tarvin" 3 -1 examples/people.csv \
    "$work/people-arm64.csv" >/dev/null
  check cmp -s "$work/people-arm64.csv" "$work/people.csv"
else
  echo "FAILED: the arm64 package needs g++-aarch64-linux-gnu and qemu-user (Debian packages)"
  failed=1
fi

# The Windows download: a zip of a MinGW-w64 build, the programs at its
# top beside the licence, the README, every page it links to and the
# examples, and the manual pages as plain ASCII text with CR LF line ends.
# Unzipped, its pages' links resolve inside it, and its programs under Wine
# give the Linux build's bytes: the README's examples run in the unzipped
# folder, a file of every awkward byte, and a file large enough to be read
# and edited on threads.
# plain_dos_text FILE: printable ASCII only, and every line ended by CR LF.
plain_dos_text() {
  ! LC_ALL=C grep -q $'[^ -~\r]' "$1" &&
    [ "$(LC_ALL=C grep -c $'\r$' "$1")" -eq "$(wc -l <"$1")" ]
}
# same_on_windows PROGRAM WORDS...: the zip's PROGRAM.exe under Wine and the
# Linux PROGRAM write the same result from the same inputs (WORDS, then the
# result's name).
same_on_windows() {
  local program=$1
  shift
  (cd "$work/cases" && wine "$top/$program.exe" "$@" windows.out >/dev/null &&
    "$work/build/$program" "$@" linux.out >/dev/null && cmp -s windows.out linux.out &&
    test -s linux.out && rm windows.out linux.out)
}
if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  cmake -S . -B "$work/mingw" --toolchain cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DLINEWRIGHT_TESTS=OFF >/dev/null
  cmake --build "$work/mingw" -j 4 >/dev/null
  (cd "$work/mingw" && cpack -G ZIP >/dev/null 2>&1)
  zip="$work/mingw/linewright-$version-win64.zip"
  check test -f "$zip"
  mkdir "$work/windows"
  (cd "$work/windows" && cmake -E tar xf "$zip")
  top="$work/windows/linewright-$version-win64"
  for file in LICENSE.txt README.md CHANGELOG.md docs/traps.md docs/large-jobs.md bench/FIGURES.md \
    examples/people.csv examples/ledger.txt examples/towns.txt examples/codes.txt; do
    check test -f "$top/$file"
  done
  # Every relative link of the zip's pages resolves inside it.
  check python3 scripts/links.py --root "$top" $(cd "$top" && find . -name '*.md')
  for example in examples/*; do check cmp -s "$example" "$top/$example"; done
  for program in $programs; do
    check sh -c "x86_64-w64-mingw32-objdump -f '$top/$program.exe' | grep -q 'file format pei-x86-64'"
    check plain_dos_text "$top/man/$program.txt"
    check grep -q '^SEE ALSO' "$top/man/$program.txt"
    check grep -q "linewright $version" "$top/man/$program.txt"
  done
  wineboot --init >/dev/null 2>&1 || true
  mkdir "$work/cases"
  cp "$top"/examples/* "$work/cases/"
  # A byte order mark, both kinds of quote, bare apostrophes, NUL, 255, a
  # lone CR and LF, an end-of-file marker with bytes after it.
  printf '\357\273\277id,"a, b",O'"'"'Brien,x\r\n\0,\377,'"'"'q,r'"'"',\r\nz\rw\nend\r\n\032after' \
    >"$work/cases/awkward.csv"
  # 3 MB: more than 1 MiB, so read ahead, edited and written on threads.
  line=$(printf '1,"Smith, Ann",%sLee, Bo%s,0113 496 0000,O%sNeil\r' "'" "'" "'")
  seq 60000 | awk -v line="$line" '{ print line }' >"$work/cases/large.csv"
  check same_on_windows tarvin 3 -1 people.csv
  check same_on_windows mosket 10 -11 ledger.txt
  check same_on_windows prunel 21 7 ledger.txt
  check same_on_windows wendar towns.txt codes.txt
  # The README's examples, word for word, in the unzipped folder: each
  # program's result the Linux build's.
  examples=$(awk '
    index($0, "<!-- recipe: examples -->") { found = 1; next }
    found && /^```sh/ { inside = 1; next }
    inside && /^```/ { exit }
    inside { sub(/ *#.*/, ""); print }' README.md)
  check test "$(wc -l <<<"$examples")" -eq 4
  while read -r program words; do
    words=${words% >/dev/null}
    check sh -c "cd '$top' && wine ./$program.exe $words >/dev/null && mv out.* '$work/windows.out' &&
      '$work/build/$program' $words >/dev/null && cmp -s out.* '$work/windows.out' && rm out.*"
  done <<<"$examples"
  check same_on_windows tarvin 1 1 2 -1 awkward.csv
  check same_on_windows mosket 1 2 3 -2 awkward.csv
  check same_on_windows prunel -1 3 awkward.csv
  check same_on_windows wendar awkward.csv people.csv
  check same_on_windows tarvin 2 -1 4 2 large.csv
  check same_on_windows mosket 5 3 large.csv
else
  echo "FAILED: the Windows zip needs g++-mingw-w64-x86-64 and wine (Debian packages)"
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
