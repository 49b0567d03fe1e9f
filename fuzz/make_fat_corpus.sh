#!/usr/bin/env bash
# Makes the seed images of fuzz_fat_image with the system's FAT tools (dosfstools, mtools):
# small volumes of each FAT width with subdirectories, long names, an empty file and
# hidden/system/read-only entries, a disk with a partition table, and a DOS 1.x diskette
# without a BPB. The larger volumes are cut after their first 64 KB, which still holds their
# boot sector, FATs, root and first files; the reader must take the missing rest as damage.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/corpus/fat_image"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
mkfs=$(command -v mkfs.fat || echo /usr/sbin/mkfs.fat)

printf 'seed file\r\n' >"$work/small"
: >"$work/empty"
head -c 3000 /dev/zero | tr '\0' 'x' >"$work/big"
fill() {
  local img=$1
  mmd -i "$img" ::/SUB ::/SUB/DEEP "::/Long Directory"
  mcopy -i "$img" "$work/small" ::/README.TXT
  mcopy -i "$img" "$work/small" "::/a long file name.txt"
  mcopy -i "$img" "$work/empty" ::/SUB/EMPTY.DAT
  mcopy -i "$img" "$work/big" ::/SUB/DEEP/BIG.BIN
  mcopy -i "$img" "$work/small" ::/HIDDEN.SYS
  mattrib -i "$img" +h +s ::/HIDDEN.SYS
  mattrib -i "$img" +r ::/README.TXT
}

"$mkfs" -C -F 12 -n SEED12 "$work/fat12.img" 64 >/dev/null
fill "$work/fat12.img"
cp "$work/fat12.img" "$out/fat12.img"

"$mkfs" -C -F 16 -s 1 -n SEED16 "$work/fat16.img" 2200 >/dev/null
fill "$work/fat16.img"
head -c 65536 "$work/fat16.img" >"$out/fat16-head.img"

"$mkfs" -C -F 32 -n SEED32 "$work/fat32.img" 34000 >/dev/null
fill "$work/fat32.img"
head -c 65536 "$work/fat32.img" >"$out/fat32-head.img"

# A partition table whose one partition starts at sector 2.
"$mkfs" -C -F 12 -n SEEDPART "$work/part.img" 64 >/dev/null
fill "$work/part.img"
{
  head -c 446 /dev/zero
  printf '\x00\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x80\x00\x00\x00'
  head -c 48 /dev/zero
  printf '\x55\xaa'
  head -c 512 /dev/zero
  cat "$work/part.img"
} >"$out/partitioned.img"

# DOS 1.x, 160 KB, one side: the layout its media byte FEh stands for, the boot sector blank.
"$mkfs" -C -F 12 -M 0xFE -s 1 -r 64 -f 2 -R 1 -S 512 "$work/old.img" 160 >/dev/null
mcopy -i "$work/old.img" "$work/small" ::/OLD.TXT
{
  head -c 512 /dev/zero
  tail -c +513 "$work/old.img"
} >"$out/dos1-160k.img"
ls -l "$out"
