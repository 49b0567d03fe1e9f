// The six files of a catalogue, each named once: its name, the length of its records (an
// index's records are its pages), and for an index its key length and whether equal keys may
// repeat. The order is the file number a journal frame gives.
#pragma once
#include <array>
#include <cstdint>

#include "data/package_record.h"
#include "store/btree_index.h"

namespace disklore {

constexpr int CategoryKeyLength = 16;
constexpr int ListKeyLength = 50;

struct CatalogueFileSpec {
  char Name[13];  // held in the record, so that the table is read-only data
  uint16_t RecordLength;
  int KeyLength;    // 0: a file of records, no index
  bool Duplicates;  // an index whose equal keys are ordered by data reference
};

enum CatalogueFileNumber : int { Db1File, Db2File, Dx1File, Dx2File, Dx3File, Dx4File };
constexpr int CatalogueFileCount = 6;
constexpr int FirstIndexFile = Dx1File;

constexpr std::array<CatalogueFileSpec, CatalogueFileCount> CatalogueFiles = {{
    {"DISKLORE.DB1", PackageRecordSize, 0, false},  // the entries
    {"DISKLORE.DB2", TextRecordSize, 0, false},     // the pieces of their texts
    {"DISKLORE.DX1", PageLength(CategoryKeyLength), CategoryKeyLength, false},  // categories
    {"DISKLORE.DX2", PageLength(ListKeyLength), ListKeyLength, true},           // package names
    {"DISKLORE.DX3", PageLength(ListKeyLength), ListKeyLength, true},           // file names
    {"DISKLORE.DX4", PageLength(ListKeyLength), ListKeyLength, true},           // labels
}};

}  // namespace disklore
