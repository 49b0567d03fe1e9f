#!/usr/bin/env bash
# Makes the seeds of fuzz_iso_image and fuzz_media_formats with the system's tools: a small
# ISO 9660 image with and without Rock Ridge names (cut to what follows its 32 KB system area,
# as the target lays its input there), and a small FAT diskette as IMD, TD0 and CQM (libdsk's
# dsktrans), zipped, gzipped, xz- and bzip2-compressed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
iso="$here/corpus/iso_image"
media="$here/corpus/media_formats"
mkdir -p "$iso" "$media"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1
mkfs=$(command -v mkfs.fat || echo /usr/sbin/mkfs.fat)

mkdir -p "$work/cd/SUB/Deeper Folder"
printf 'read me\r\n' >"$work/cd/README.TXT"
printf 'long\r\n' >"$work/cd/A long file name.document"
: >"$work/cd/SUB/EMPTY.DAT"
printf 'h' >"$work/cd/HIDDEN.SYS"
printf 'deep' >"$work/cd/SUB/Deeper Folder/deep.txt"
genisoimage -quiet -R -V SEEDCD -hidden HIDDEN.SYS -o "$work/rr.iso" "$work/cd"
genisoimage -quiet -V PLAINCD -o "$work/plain.iso" "$work/cd"
for f in rr plain; do dd if="$work/$f.iso" of="$iso/$f.bin" bs=2048 skip=16 count=20 status=none; done

"$mkfs" -C -F 12 -n SEEDDISK "$work/disk.img" 160 >/dev/null
mmd -i "$work/disk.img" ::/SUB
mcopy -i "$work/disk.img" "$work/cd/README.TXT" ::/README.TXT
mcopy -i "$work/disk.img" "$work/cd/README.TXT" ::/SUB/INNER.TXT
for t in imd tele copyqm; do
  dsktrans -itype raw -otype "$t" "$work/disk.img" "$media/disk.$t" >/dev/null 2>&1
done
gzip -9 -c "$work/disk.img" >"$media/disk.img.gz"
xz -c "$work/disk.img" >"$media/disk.img.xz"
bzip2 -c "$work/disk.img" >"$media/disk.img.bz2"
(cd "$work" && zip -q "$media/disk.zip" disk.img)
# td0-that-crashes-libdsk was found by the fuzz target: libdsk itself crashes on it, so the
# reader must survive that (it reads sector images in a process of its own).
