#!/usr/bin/env bash
# Makes the seeds of the archive fuzz targets with the system's archivers (arj, arc, zip,
# jlha, gcab, 7zz, tar) and, for ZOO, which no Debian archiver writes, a few bytes laid out
# by hand. Each seed of fuzz_archive_libarchive starts with the byte that chooses its format.
set -euo pipefail
corpus="$(cd "$(dirname "$0")" && pwd)/corpus"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir sub
printf 'seed file\r\n' >README.TXT
head -c 2000 /dev/zero | tr '\0' 'x' >sub/BIG.BIN
printf 'long\n' >'a long name.text'
touch -t 199403141020.30 README.TXT sub/BIG.BIN 'a long name.text'

mkdir -p "$corpus"/archive_{arj,arc,zoo,libarchive}
arj a -y t.arj README.TXT sub/BIG.BIN >/dev/null
arj a -y -gpass e.arj README.TXT >/dev/null
cp t.arj e.arj "$corpus/archive_arj/"
arc a t.arc README.TXT sub/BIG.BIN >/dev/null
cp t.arc "$corpus/archive_arc/"
# ZOO: header, one type-2 entry with a long name, its bytes, the closing empty entry.
python3 - "$corpus/archive_zoo/t.zoo" <<'PY'
import struct, sys
tag = 0xFDC4A7DC
head = b"ZOO 2.10 Archive.\x1a".ljust(20, b"\0") + struct.pack("<IIiBB", tag, 34, -34, 2, 0)
def entry(at, data, name=b"", long=b""):
    fixed = struct.pack("<IBBIIHHHII", tag, 2 if long else 1, 0, 0, 0, 0x1C6E, 0x528F, 0,
                        len(data), len(data))
    fixed += bytes([2, 1, 0, 0]) + struct.pack("<IH", 0, 0) + name.ljust(13, b"\0")
    var = bytes([len(long), 0]) + long + b"\0\0" if long else b""
    e = bytearray(fixed + struct.pack("<HBH", len(var), 0, 0) + var)
    if data or name:
        struct.pack_into("<II", e, 6, at + len(e) + len(data), at + len(e))
    return bytes(e) + data
first = entry(34, b"hello\r\n", b"README.TXT", b"dir/long name.text")
open(sys.argv[1], "wb").write(head + first + entry(34 + len(first), b""))
PY
zip -q -X t.zip README.TXT sub/BIG.BIN 'a long name.text'
jlha a t.lzh README.TXT sub/BIG.BIN >/dev/null
gcab -c t.cab README.TXT sub/BIG.BIN
7zz a -bd t.7z README.TXT sub/BIG.BIN >/dev/null
tar cf t.tar README.TXT sub
# The format byte: its value modulo 6 chooses ZIP, LZH, RAR, CAB, 7z, tar.
# RAR (version 4 layout), which no Debian archiver writes: marker, archive header, one stored
# file, end block; each header's CRC is the low half of its CRC-32.
python3 - t.rar <<'PY'
import struct, sys, zlib
def block(body):
    return struct.pack("<H", zlib.crc32(body) & 0xFFFF) + body
data, name = b"hello\r\n", b"DOCS\\README.TXT"
head = struct.pack("<BHHIIBIIBBHI", 0x74, 0x8000, 32 + len(name), len(data), len(data), 0,
                   zlib.crc32(data), 0x1C6E528F, 20, 0x30, len(name), 0x20) + name
out = b"Rar!\x1a\x07\x00" + block(struct.pack("<BHH6x", 0x73, 0, 13)) + block(head) + data
open(sys.argv[1], "wb").write(out + block(struct.pack("<BHH", 0x7B, 0x4000, 7)))
PY
i=0
for f in t.zip t.lzh t.rar t.cab t.7z t.tar; do
  { printf "\\x$(printf %02x $i)"; cat "$f"; } >"$corpus/archive_libarchive/$f"
  i=$((i + 1))
done
