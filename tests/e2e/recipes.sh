#!/bin/sh
# The traps of docs/traps.md and the manual pages' CAVEATS, end to end: each
# trap as it happens, and each recipe given there to get round it, run here
# as written, with its result's bytes checked; and the recipe for many files
# of docs/large-jobs.md, read from the page. sh recipes.sh BIN_DIR
program=recipes
. "$(dirname "$0")/lib.sh"
PATH=$bin:$PATH

# same NAME FILE FORMAT: FILE holds exactly the bytes of the printf FORMAT.
same() {
  printf "$3" >"$h/expected"
  if cmp -s "$2" "$h/expected"; then
    pass
  else
    fail "$1" "result:   $(od -c "$2" | head -4)" "expected: $(od -c "$h/expected" | head -4)"
  fi
}

# Apostrophes outside double quotes open a quote: to the line end when no
# other one follows, over the next fields to the next apostrophe otherwise.
input airports.csv "id,name,city,country\r\n1,Logan Int'l,Boston,US\r\n2,Coeur D'Alene Air Terminal,Coeur D'Alene,US\r\n3,\"Leeds, Bradford\",Leeds,GB\r\n"
tarvin 2 -1 airports.csv names-gone.csv >/dev/null
same "apostrophes: tarvin 2 -1" names-gone.csv "id,city,country\r\n1,Logan Int'l,Boston,US\r\n2,US\r\n3,Leeds,GB\r\n"
grep -n "'" airports.csv >"$h/at-risk"
same "apostrophes: the lines at risk" "$h/at-risk" "2:1,Logan Int'l,Boston,US\r\n3:2,Coeur D'Alene Air Terminal,Coeur D'Alene,US\r\n"
input quoted.csv "\"id\",\"name\",\"city\",\"country\"\r\n\"1\",\"Logan Int'l\",\"Boston\",\"US\"\r\n\"2\",\"Coeur D'Alene Air Terminal\",\"Coeur D'Alene\",\"US\"\r\n"
tarvin 2 -1 quoted.csv names-gone.csv >/dev/null
same "apostrophes: every field in double quotes" names-gone.csv "\"id\",\"city\",\"country\"\r\n\"1\",\"Boston\",\"US\"\r\n\"2\",\"Coeur D'Alene\",\"US\"\r\n"
input quoted.csv "\"3\",\"Say \"\"hi\"\", O'Neil\",\"Leeds\",\"GB\"\r\n"
tarvin 2 -1 quoted.csv names-gone.csv >/dev/null
same "apostrophes: doubled double quotes" names-gone.csv "\"3\",\"Leeds\",\"GB\"\r\n"

# Not a filter: standard output carries the banner and standard input is
# never read, so the usual filter forms leave the usage text in the file.
input people.csv 'id,name,city\r\n1,"Smith, Ann",Leeds\r\n'
tarvin 2 -1 people.csv >out.csv </dev/null
status=$?
if [ "$status" -eq 0 ] && grep -q '^Usage: tarvin' out.csv; then pass; else
  fail "filter form: the usage text in the result" "status $status" "$(cat out.csv)"
fi
rm -f out.csv
cat people.csv | tarvin 2 -1 >out.csv
status=$?
if [ "$status" -eq 0 ] && grep -q '^Usage: tarvin' out.csv; then pass; else
  fail "filter form from a pipe: the usage text in the result" "status $status" "$(cat out.csv)"
fi
tarvin 2 -1 people.csv out.csv >/dev/null
same "filter form: both files named" out.csv 'id,city\r\n1,Leeds\r\n'
if [ -z "$windows" ]; then
  rm -f out.csv
  cat people.csv | tarvin 2 -1 /dev/stdin out.csv >/dev/null
  same "filter form: /dev/stdin" out.csv 'id,city\r\n1,Leeds\r\n'
  cat people.csv | tarvin 2 -1 /dev/stdin /dev/fd/3 3>&1 >/dev/null | cat >out.csv
  same "filter form: /dev/stdin and /dev/fd/3" out.csv 'id,city\r\n1,Leeds\r\n'
else
  skip "/dev/stdin and /dev/fd/3: a Windows build has neither"
fi

# A glob is a list of words: the last file is the result, the one before it
# the input, and the ones before that are taken for numbers.
mkdir glob && cd glob || exit 1
input a.csv 'a1,a2,a3\r\n'
input b.csv 'b1,b2,b3\r\n'
input c.csv 'c1,c2,c3\r\n'
tarvin 1 -1 *.csv >/dev/null
same "glob: c.csv is written over" c.csv 'b2,b3\r\n'
same "glob: a.csv is untouched" a.csv 'a1,a2,a3\r\n'
input c.csv 'c1,c2,c3\r\n'
mkdir out
for f in *.csv; do tarvin 1 -1 "$f" "out/$f" >/dev/null; done
same "glob: the loop, a.csv" out/a.csv 'a2,a3\r\n'
same "glob: the loop, c.csv" out/c.csv 'c2,c3\r\n'
rm -r out && mkdir out
printf '%s\0' *.csv | xargs -0 -I{} tarvin 1 -1 {} out/{} >/dev/null
same "glob: xargs, b.csv" out/b.csv 'b2,b3\r\n'
same "glob: xargs, c.csv" out/c.csv 'c2,c3\r\n'
# prunel's result is the fourth word, and words after it are ignored.
prunel 2 2 a.csv b.csv c.csv >/dev/null
same "glob: prunel writes b.csv over" b.csv '1,\r\n'
same "glob: prunel leaves c.csv" c.csv 'c1,c2,c3\r\n'
input b.csv 'b1,b2,b3\r\n'
mosket 1 -1 a.csv b.csv c.csv >/dev/null
same "glob: mosket writes c.csv over" c.csv '1,b2,b3\r\n'
cd .. || exit 1

# Exports joined with their end-of-file markers end at the first one.
input d1.csv 'a,1\r\nb,2\r\n\032'
input d2.csv 'c,3\r\n\032'
input d3.csv 'e,5\r\n\032'
cat d1.csv d2.csv d3.csv >all.csv
tarvin 1 -1 all.csv out.csv >/dev/null
same "Ctrl-Z: cat joins, the run stops at the first" out.csv '1\r\n2\r\n'
{
  for f in d1.csv d2.csv d3.csv; do tr -d '\032' <"$f"; done
  printf '\032'
} >all.csv
same "Ctrl-Z: joined with one marker" all.csv 'a,1\r\nb,2\r\nc,3\r\ne,5\r\n\032'
tarvin 1 -1 all.csv out.csv >/dev/null
same "Ctrl-Z: every line reached" out.csv '1\r\n2\r\n3\r\n5\r\n'
# mosket with an insertion at a column no byte has copies a file up to its
# first marker, without it, and reads nothing after it.
input marked.csv 'a,1\r\n\032junk\r\n'
mosket -1 1 marked.csv plain.csv >/dev/null
same "Ctrl-Z: mosket -1 1 takes the marker off" plain.csv 'a,1\r\n'

# The last field is at position 0: no column of 1 or more reaches it.
input in.csv 'id,name,city\r\n1,"Smith, Ann",Leeds\r\n2,Patel,York\r\n\032'
tarvin 3 -1 in.csv out.csv >/dev/null
same "last field: tarvin 3 -1 leaves it" out.csv 'id,name,city\r\n1,"Smith, Ann",Leeds\r\n2,Patel,York\r\n\032'
tarvin 3 1 in.csv out.csv >/dev/null
same "last field: tarvin 3 1 adds nothing" out.csv 'id,name,city\r\n1,"Smith, Ann",Leeds\r\n2,Patel,York\r\n\032'
# A comma and a line end for each line (prunel with a negative count keeps
# only the line ends), joined after each line by wendar.
prunel -1 -1 in.csv ends.txt >/dev/null
sed 's/^/,/' ends.txt >commas.txt
same "last field: one comma a line" commas.txt ',\r\n,\r\n,\r\n'
wendar in.csv commas.txt wide.csv >/dev/null
same "last field: an empty field after it" wide.csv 'id,name,city,\r\n1,"Smith, Ann",Leeds,\r\n2,Patel,York,\r\n'
tarvin 3 -1 wide.csv out.csv >/dev/null
same "last field: now reached" out.csv 'id,name,\r\n1,"Smith, Ann",\r\n2,Patel,\r\n'
tarvin 3 2 wide.csv out.csv >/dev/null
same "last field: fields in front of it" out.csv 'id,name,,,city,\r\n1,"Smith, Ann",,,Leeds,\r\n2,Patel,,,York,\r\n'
sed 's/,[^,]*\r$/\r/' in.csv >out.csv
same "last field: sed takes it away" out.csv 'id,name\r\n1,"Smith, Ann"\r\n2,Patel\r\n\032'
# A last line with no line end: its last field is ended by the end of the
# input or by a Ctrl-Z, not by a CR, and has its column. The way round
# ends the file with a line end, and leaves an ended file as it is.
for ending in '' '\032'; do
  input in.csv "id,name,city\r\n1,Ann,Leeds$ending"
  tarvin 3 -1 in.csv out.csv >/dev/null
  same "last line without a line end${ending:+, a Ctrl-Z}: its last field deleted" out.csv 'id,name,city\r\n1,Ann,'
  tr -d '\032' < in.csv > ended.csv
  [ -z "$(tail -c 1 ended.csv)" ] || printf '\r\n' >> ended.csv
  tarvin 3 -1 ended.csv out.csv >/dev/null
  same "last line given a line end${ending:+, a Ctrl-Z}: its last field kept" out.csv 'id,name,city\r\n1,Ann,Leeds\r\n'
done
input in.csv 'id,name,city\r\n1,Ann,Leeds\r\n'
tr -d '\032' < in.csv > ended.csv
[ -z "$(tail -c 1 ended.csv)" ] || printf '\r\n' >> ended.csv
same "an ended last line: no line end added" ended.csv 'id,name,city\r\n1,Ann,Leeds\r\n'

# A byte order mark is three bytes of line 1.
input bom.csv '\357\273\277id,name\r\n1,Ann\r\n'
tarvin 1 1 bom.csv out.csv >/dev/null
same "BOM: tarvin 1 1" out.csv ',\357\273\277id,name\r\n,1,Ann\r\n,'
tarvin 1 -1 bom.csv out.csv >/dev/null
same "BOM: tarvin 1 -1" out.csv 'name\r\nAnn\r\n'
mosket 1 -3 bom.csv out.csv >/dev/null
same "BOM: mosket 1 -3" out.csv 'id,name\r\nnn\r\n'
prunel 1 2 bom.csv out.csv >/dev/null
same "BOM: prunel 1 2" out.csv '\357\273\r\n1,\r\n'
bom=$(printf '\357\273\277')
if [ "$(head -c 3 bom.csv)" = "$bom" ]; then tail -c +4 bom.csv >plain.csv; fi
tarvin 1 -1 plain.csv out.csv >/dev/null
{ printf '\357\273\277'; cat out.csv; } >final.csv
same "BOM: taken off and put back" final.csv '\357\273\277name\r\nAnn\r\n'
input plain2.csv 'id,name\r\n'
[ "$(head -c 3 plain2.csv)" = "$bom" ] && fail "BOM: seen in a file without one"
if [ -z "$windows" ]; then
  tail -c +4 bom.csv | tarvin 1 -1 /dev/stdin /dev/fd/3 3>&1 >/dev/null |
    { printf '\357\273\277'; cat; } >final.csv
  same "BOM: taken off and put back in a pipeline" final.csv '\357\273\277name\r\nAnn\r\n'
fi

# A command line that is not accepted exits with 0: the check that the
# result exists catches it.
if rm -f out.csv && tarvin 2 -l people.csv out.csv >/dev/null && test -f out.csv; then
  fail "not accepted: the check passed"
else
  pass
fi
if rm -f out.csv && tarvin 2 -1 people.csv out.csv >/dev/null && test -f out.csv; then
  pass
else
  fail "accepted: the check failed"
fi
tarvin 99999 1 people.csv out.csv >/dev/null
same "16-bit wrap: tarvin 99999 1 copies" out.csv 'id,name,city\r\n1,"Smith, Ann",Leeds\r\n'

# wendar writes A's line and B's line with nothing between.
input towns.txt 'Leeds\r\nYork\r\n'
input codes.txt '0113\r\n01904\r\n'
wendar towns.txt codes.txt out.txt >/dev/null
same "wendar: nothing between" out.txt 'Leeds0113\r\nYork01904\r\n'
prunel -1 -1 towns.txt ends.txt >/dev/null
sed 's/^/,/' ends.txt >commas.txt
wendar towns.txt commas.txt towns-comma.txt >/dev/null
wendar towns-comma.txt codes.txt out.txt >/dev/null
same "wendar: a comma between" out.txt 'Leeds,0113\r\nYork,01904\r\n'
# wendar's words: the third is the result, whatever follows.
mkdir wglob && cd wglob || exit 1
for f in a b c d; do input "$f.txt" "$f\r\n"; done
wendar *.txt >/dev/null
same "wendar: a glob writes the third file" c.txt 'ab\r\n'
same "wendar: a glob leaves the fourth" d.txt 'd\r\n'
cd .. || exit 1
# Markers of joined files: in A each ends its line, in B the first ends the
# run; a mark at the start of B lands inside line 1.
printf 'x\r\n\032y\r\n\032' >a.txt
input b.txt 'p\r\nq\r\nr\r\n'
wendar a.txt b.txt out.txt >/dev/null
same "wendar: a marker in A makes an empty line" out.txt 'xp\r\nq\r\nyr\r\n'
input a.txt 'x\r\ny\r\n'
printf 'p\r\n\032q\r\n\032' >b.txt
wendar a.txt b.txt out.txt >/dev/null
same "wendar: a marker in B ends the run" out.txt 'xp\r\ny'
input a.txt 'x\r\n'
input b.txt '\357\273\277p\r\n'
wendar a.txt b.txt out.txt >/dev/null
same "wendar: a mark at the start of B" out.txt 'x\357\273\277p\r\n'
tail -c +4 b.txt >b-plain.txt
wendar a.txt b-plain.txt out.txt >/dev/null
same "wendar: B's mark taken off" out.txt 'xp\r\n'

# Many files, several at a time, by the page's own words: in a folder of
# awkward names, and in data/ below it, each file's result is one run's.
if [ -z "$windows" ] && has_recipe docs/large-jobs.md many-files; then
  mkdir batch batch/data && cd batch || exit 1
  i=0
  for name in plain "two words" "O'Brien" 'cost $5 "net" \x' ' -lead' "$(printf 'line\nbreak')"; do
    i=$((i + 1))
    input "$name.csv" "a$i,b,c,d\r\ne,f,g,h\r\n"
    input "data/$name.csv" "i$i,j,k,l\r\n"
  done
  sh -c "$(recipe docs/large-jobs.md many-files)" >"$h/stdout" 2>"$h/stderr"
  status=$?
  wrong=''
  for name in *.csv data/*.csv; do
    tarvin 3 -1 "$name" "$h/one" >/dev/null
    case $name in
    data/*) got=$name.out ;;
    *) got=out/$name ;;
    esac
    cmp -s "$got" "$h/one" || wrong="$wrong [$got]"
  done
  if [ "$status" -eq 0 ] && [ -z "$wrong" ] && [ ! -s "$h/stderr" ]; then pass; else
    fail "many files: the recipe of docs/large-jobs.md" "status $status:$wrong" "$(head -3 "$h/stderr")"
  fi
  cd .. || exit 1
fi
finish
