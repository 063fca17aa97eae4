#!/bin/sh
# Block devices end to end: a device named as input and result, by one node
# or by two, is refused before anything is written. Needs root and a loop
# device. sh devices.sh BIN_DIR
program=prunel
title='Saldrin'
usage_line='\nUsage: prunel [column] [columns to extract] [input file] [result file]'
description='\nThis program extracts a specific set of columns to another file.'
. "$(dirname "$0")/lib.sh"

if [ -n "$runner" ]; then
  skip "block devices: they need a Unix system, not $runner"
  finish
fi

# Block devices: two nodes of one device are one file.
loop=''
if [ "$(id -u)" -eq 0 ] && command -v losetup >/dev/null 2>&1; then
  head -c 4096 /dev/zero | tr '\0' 'z' >image
  loop=$(losetup -f --show image 2>/dev/null) || loop=''
fi
if [ -n "$loop" ]; then
  major_minor=$(stat -c '%t %T' "$loop")
  # shellcheck disable=SC2086
  mknod node b $(printf '%d %d' 0x${major_minor% *} 0x${major_minor#* })
  refused "a block device as input and result" "1 3 $loop $loop" "$loop"
  refused "two nodes of one block device" "1 3 $loop node" node
  cmp -s "$loop" image && pass || fail "the block device kept its data"
  rm -f node
  losetup -d "$loop"
else
  skip "block devices: needs root and a loop device"
fi
rm -f image

finish
