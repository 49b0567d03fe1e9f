// Making a new, empty catalogue home: the six catalogue files with the content the program
// expects of an empty catalogue, an empty Tag file and a default configuration. The program
// itself only ever opens these files; this is how they come into being.
//
// Content of an empty catalogue:
//   DISKLORE.DB1  record length 229: header + one placeholder record (all zero bytes)
//   DISKLORE.DB2  record length 59: header only
//   DISKLORE.DX1  key length 16 (pages of 1155 bytes)   } header with root page 1, and page 1
//   DISKLORE.DX2  key length 50 (pages of 2719 bytes)   } holding exactly the two marker keys
//   DISKLORE.DX3  key length 50                         } 1Fh and 7Fh, both with data
//   DISKLORE.DX4  key length 50                         } reference 1 (the placeholder)
//   DISKLORE.TAG  20 free tag entries (1100 bytes)
//   DISKLORE.CFG  default settings and a blank new-entry record
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace disklore {

// Every file a new catalogue home gets, in the order they are written.
std::vector<std::string> CatalogueHomeFiles();

// Default settings of a new configuration.
constexpr uint8_t DefaultPointerChar = 0x18;  // the up arrow of the pointer choices
constexpr uint8_t DefaultCursorStart = 6;
constexpr uint8_t DefaultCursorEnd = 7;
constexpr int32_t DefaultBeeperTone = 880;
constexpr uint8_t DefaultHelpLevel = 1;  // ON

// Data reference of the marker keys: the placeholder record, so a walk of an empty list
// that ends on a marker still names a record that can be read.
constexpr int32_t MarkerDataReference = 1;

// File images.
std::string EmptyRecordFileImage(uint16_t recordLength, int placeholderRecords);
std::string EmptyIndexFileImage(int keyLength);
std::string EmptyTagFileImage();
std::string DefaultConfigImage();

// The first of CatalogueHomeFiles already present in hostDir (names compared without regard
// to case, as the program finds them); empty when there is none.
std::string ExistingCatalogueFile(const std::string& hostDir);

// Makes hostDir (and its parents) when missing and writes every file of CatalogueHomeFiles
// there, each made durable. Refuses, touching nothing, when any of them is already there.
// On failure returns false with a message naming the file and the cause; files written by a
// failed run are removed again.
bool CreateEmptyCatalogue(const std::string& hostDir, std::string& message);

}  // namespace disklore
