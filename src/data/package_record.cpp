/*
 * Copies catalogue entries and text pieces between structs and byte images with fixed offsets. A
 * string field takes its width plus one length byte, and no buffer size is passed, so the caller
 * must supply all 229 or 59 bytes. Encoder and decoder must agree on offsets and widths, or
 * records already on disk are misread.
 */
#include "data/package_record.h"

#include "common/byte_buffer.h"
#include "common/fixed_text.h"

namespace disklore {

void EncodePackageRecord(const PackageRecord& record, uint8_t* out) {
  PutPString(out, PackageNameOffset, record.PackageName, PackageNameWidth);
  PutPString(out, FileNameOffset, record.FileName, FileNameWidth);
  PutPString(out, LabelNameOffset, record.LabelName, LabelNameWidth);
  PutPString(out, LocationOffset, record.Location, LocationWidth);
  // Slots lie 17 bytes apart: the sixth starts at 111 + 5 * 17 = 196 and ends just before 213,
  // where DescriptionLink begins.
  for (std::size_t i = 0; i < CategoryCount; ++i)
    PutPString(out, CategoriesOffset + i * (CategoryWidth + 1), record.Categories[i],
               CategoryWidth);
  PutI32(out, DescriptionLinkOffset, record.DescriptionLink);
  PutI32(out, HardwareLinkOffset, record.HardwareLink);
  PutI32(out, StampOffset, record.Stamp);
  PutU8(out, FromDisketteOffset, record.FromDiskette);
  PutU8(out, Reserved1Offset, record.Reserved1);
  PutU16(out, Reserved2Offset, record.Reserved2);
}

PackageRecord DecodePackageRecord(const uint8_t* in) {
  PackageRecord r;
  DecodePackageRecord(in, r);
  return r;
}

// Sets every field, so a record reused in a loop keeps nothing of the one read before. A new field
// must be added here too.
void DecodePackageRecord(const uint8_t* in, PackageRecord& r) {
  GetPString(in, PackageNameOffset, PackageNameWidth, r.PackageName);
  GetPString(in, FileNameOffset, FileNameWidth, r.FileName);
  GetPString(in, LabelNameOffset, LabelNameWidth, r.LabelName);
  GetPString(in, LocationOffset, LocationWidth, r.Location);
  for (std::size_t i = 0; i < CategoryCount; ++i)
    GetPString(in, CategoriesOffset + i * (CategoryWidth + 1), CategoryWidth, r.Categories[i]);
  r.DescriptionLink = GetI32(in, DescriptionLinkOffset);
  r.HardwareLink = GetI32(in, HardwareLinkOffset);
  r.Stamp = GetI32(in, StampOffset);
  r.FromDiskette = GetU8(in, FromDisketteOffset);
  r.Reserved1 = GetU8(in, Reserved1Offset);
  r.Reserved2 = GetU16(in, Reserved2Offset);
}

// The piece fills bytes 0 to 50, Next 51 to 54 and Owner 55 to 58.
void EncodeTextRecord(const TextRecord& record, uint8_t* out) {
  PutPString(out, TextPieceOffset, record.Piece, TextPieceWidth);
  PutI32(out, TextNextOffset, record.Next);
  PutI32(out, TextOwnerOffset, record.Owner);
}

TextRecord DecodeTextRecord(const uint8_t* in) {
  TextRecord r;
  DecodeTextRecord(in, r);
  return r;
}

void DecodeTextRecord(const uint8_t* in, TextRecord& r) {
  GetPString(in, TextPieceOffset, TextPieceWidth, r.Piece);
  r.Next = GetI32(in, TextNextOffset);
  r.Owner = GetI32(in, TextOwnerOffset);
}

// The numbers keep their defaults, so both links say that no text exists. An untouched text field
// is full of dots, not empty.
PackageRecord BlankNewEntryRecord() {
  PackageRecord r;
  r.PackageName = Repeat(MiddleDot, PackageNameWidth);
  r.FileName = Repeat(MiddleDot, FileNameWidth);
  r.LabelName = Repeat(MiddleDot, LabelNameWidth);
  r.Location = Repeat(MiddleDot, LocationWidth);
  for (auto& c : r.Categories) c = Repeat(MiddleDot, CategoryWidth);
  return r;
}

}  // namespace disklore
