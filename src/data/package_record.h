// The two records of the catalogue's record files: one catalogue entry (PackageRecord,
// 229 bytes) and one piece of a Description or Hardware text (TextRecord, 59 bytes).
// Encode/Decode map the fields to and from their fixed offsets exactly as given; they do
// not scramble: the store scrambles the text fields before encoding and after decoding.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace disklore {

constexpr std::size_t PackageRecordSize = 229;
constexpr std::size_t TextRecordSize = 59;

// Field widths (characters; each string field takes one length byte more on disk).
constexpr std::size_t PackageNameWidth = 50;
constexpr std::size_t FileNameWidth = 12;
constexpr std::size_t LabelNameWidth = 20;
constexpr std::size_t LocationWidth = 25;
constexpr std::size_t CategoryWidth = 16;
constexpr std::size_t CategoryCount = 6;
constexpr std::size_t TextPieceWidth = 50;

// Offsets inside the 229-byte record.
constexpr std::size_t PackageNameOffset = 0;
constexpr std::size_t FileNameOffset = 51;
constexpr std::size_t LabelNameOffset = 64;
constexpr std::size_t LocationOffset = 85;
constexpr std::size_t CategoriesOffset = 111;  // 6 x 17 bytes
constexpr std::size_t DescriptionLinkOffset = 213;
constexpr std::size_t HardwareLinkOffset = 217;
constexpr std::size_t StampOffset = 221;
constexpr std::size_t FromDisketteOffset = 225;
constexpr std::size_t Reserved1Offset = 226;
constexpr std::size_t Reserved2Offset = 227;

// Offsets inside the 59-byte text record.
constexpr std::size_t TextPieceOffset = 0;
constexpr std::size_t TextNextOffset = 51;
constexpr std::size_t TextOwnerOffset = 55;

// The next field of a text record that ends its chain.
constexpr int32_t TextChainEnd = 0x7FFFFFFF;

struct PackageRecord {
  std::string PackageName;                            // string[50]
  std::string FileName;                               // string[12]
  std::string LabelName;                              // string[20]
  std::string Location;                               // string[25]
  std::array<std::string, CategoryCount> Categories;  // string[16] each
  int32_t DescriptionLink = 0;  // first DB2 piece of the Description text, 0 = none
  int32_t HardwareLink = 0;     // first DB2 piece of the Hardware text, 0 = none
  int32_t Stamp = 0;            // DOS packed date (high 16 bits) and time (low 16 bits)
  uint8_t FromDiskette = 0;     // 1 = made by Bulk Load
  uint8_t Reserved1 = 0;
  uint16_t Reserved2 = 0;
};

struct TextRecord {
  std::string Piece;  // string[50]
  int32_t Next = TextChainEnd;
  int32_t Owner = 0;
};

// Write the record's 229 bytes at out (texts longer than their field are cut).
void EncodePackageRecord(const PackageRecord& record, uint8_t* out229);
// Read a record from 229 bytes; a damaged length byte is clamped to its field's width.
PackageRecord DecodePackageRecord(const uint8_t* in229);
// The same into record, whose strings keep their room: for reads of many records.
void DecodePackageRecord(const uint8_t* in229, PackageRecord& record);

void EncodeTextRecord(const TextRecord& record, uint8_t* out59);
TextRecord DecodeTextRecord(const uint8_t* in59);
void DecodeTextRecord(const uint8_t* in59, TextRecord& record);

// The record of a New form that was just cleared: every text field middle dots to its
// full width, all numbers 0.
PackageRecord BlankNewEntryRecord();

}  // namespace disklore
