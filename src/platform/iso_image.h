// An ISO 9660 file system (a CD-ROM image or a device holding one) read as a drive, described
// in the FAT reader's terms so the DOS services treat it as any image: pure, every byte through
// the read callback.
//
// Volume descriptors start at block 16 (2,048 bytes each): type (1), "CD001" (5), ... up to the
// terminator (type 255). The primary one (type 1) holds: 40 volume identifier (32), 80 volume
// space size in blocks (4, little-endian), 128 logical block size (2), 156 the root's directory
// record (34). A directory record: 0 length, 2 extent (4), 10 data length (4), 18 recording date
// and time (years since 1900, month, day, hour, minute, second, offset), 25 flags (01h hidden,
// 02h directory, 80h more extents follow), 26 interleave (2), 32 name length, 33 name, then the
// system use area (Rock Ridge "NM" entries give the long name). A record never crosses a
// block; a zero length byte means the rest of the block is unused.
//
// A supplementary descriptor (type 2) with "%/@", "%/C" or "%/E" at 88 is a Joliet tree: the
// same records with names in UCS-2, read when the primary tree has no Rock Ridge names.
//
// Shown as DOS shows a CD-ROM: level-1 names as they stand with the ";1" version dropped, any
// other name (level 2, Rock Ridge, Joliet) through the alias rule of platform/dos_names.h; the
// hidden flag as the hidden attribute, files read-only; the recording date and time as the stamp;
// the volume identifier as the label; no free space. An entry's cluster is its extent + 2, so a
// file's clusters are its blocks. Damage gives the damaged-diskette codes: 31 for descriptors
// that describe no volume, 27 for an extent outside the image, 23 for a directory too large
// or a directory record that cannot be right (skipped and counted; the rest is kept).
#pragma once
#include <cstdint>

#include "platform/fat_image.h"

namespace disklore {

// True when the image has the standard identifier at the first volume descriptor.
bool LooksLikeIso(const ImageReadFn& read, uint64_t imageSize);

// Reads the volume descriptors and fills v to read the volume.
uint16_t IsoMount(ImageReadFn read, uint64_t imageSize, FatVolume& v);

}  // namespace disklore
