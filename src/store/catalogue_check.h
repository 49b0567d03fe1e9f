// Checking a catalogue without changing it, and rebuilding its four indexes from the entries.
// Both work on the catalogue of drive C: (HomeDir "C:\") through the store's own record,
// page and index code. Damage the store reports while it is walked does not end the process:
// it is caught and becomes a line of the report that says which file and where.
//
// What is checked:
//   DB1, DB2      header record length, whole records, free chain (inside the file, no
//                 loop, as long as FreeCount says), the placeholder record of DB1
//   DX1 .. DX4    header, free chain, every page read through the page cache's checks, the
//                 tree: no page twice, none both in the tree and free, none lost, leaves all
//                 at one depth, inner items all with children, at least 23 items outside the
//                 root, keys in strict order, both marker keys present
//   entries       every live entry's keys in DX2, DX3, DX4 and its category words in DX1, and
//                 every key of DX2 .. DX4 back to a live entry with that key
//   fields        what the writer makes of every entry: text fields at full width, no control
//                 bytes or middle dots, file names upper case, categories lower case, a package
//                 name begun in upper case, a label not blank, the Bulk Load mark 0 or 1
//   texts         every Description and Hardware chain inside DB2, without loops, its pieces
//                 not free, owned by the entry, in no other chain, 50 characters in every piece
//                 after the first and fewer in the first, its lines ended by a CR and without
//                 trailing blanks; no piece of DB2 lost
// Each file is read once in file order; the entries' keys are kept as fingerprints and held
// against each tree's walk by record number, so memory grows by some 30 bytes an entry.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace disklore {

enum class CheckResult { Clean = 0, Damaged = 1, Unusable = 2 };

struct CheckReport {
  std::vector<std::string> lines;  // CP437 text, one line each
  CheckResult result = CheckResult::Clean;
  int32_t entries = 0;  // live entries of DB1 (the count every list should walk to)
  // The damage is all in the indexes: RebuildIndexes gives the catalogue back whole.
  bool rebuildRepairs = false;
  // DISKLORE.JNL is damaged: the program does not start, the rebuild does not run.
  bool journalDamaged = false;
};

// Problems shown for one file before the rest are only counted.
constexpr std::size_t ProblemsShownPerFile = 20;

// The whole check. The record layer must be initialised (InitRecordLayer); nothing is
// written. The check sees the catalogue as the program will after its start-up: the
// committed changes of DISKLORE.JNL are applied to the files' bytes in memory only.
CheckReport CheckCatalogue();

// Rebuilds DX1 .. DX4 from the live entries of DB1 (the free chain tells which records are
// free). Each new index is written complete and made durable under DISKLORE.NXn first; only
// then is the old DISKLORE.DXn renamed to DISKLORE.DXn.bak and the new one put in its place.
// Committed changes of DISKLORE.JNL are first written into the files, as the program's
// start-up does (the newest image of the companion file, the Tag List, to companionPath), and
// the journal removed.
// The report ends with the check of the rebuilt catalogue. hostDir is drive C:'s directory.
CheckReport RebuildIndexes(const std::string& hostDir, const std::string& companionPath);

}  // namespace disklore
