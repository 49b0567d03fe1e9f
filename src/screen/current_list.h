// The list the screens walk: the catalogue list ListKind names, or the Search List behind
// kind 4. The screens hold one walk of their own over each of the catalogue's three lists, so
// a list keeps its place while another is shown, and no search or tool walk moves it. The
// store only walks what it is given (store/package_store.h); what the list kind, the
// Search List and the Tag List mean is decided here.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/list_kinds.h"
#include "data/package_record.h"
#include "store/package_store.h"

namespace disklore {

// The current list and the screens' walks.
struct CurrentListState {
  // The list the walks work on: 1 Package Names (DX2), 2 File Names (DX3), 3 Label Names
  // (DX4), 4 Search List; 2 at start-up. Set by the list browser and the Listing commands.
  uint8_t ListKind = ListFileNames;
  // The screens' walk over each catalogue list, by list kind 1..3.
  std::array<ListWalk, 3> Walks = {ListWalk{CatalogueList::PackageNames, {}},
                                   ListWalk{CatalogueList::FileNames, {}},
                                   ListWalk{CatalogueList::LabelNames, {}}};
};
extern CurrentListState CurrentList;
// As at start-up: the File Names list, every walk at its start.
void ResetCurrentList();

// What an entry count counts: the catalogue's entries or the Search List's slots in use.
enum class EntrySource : uint8_t { Catalogue, SearchList };
// The caller knows which list governs the command it runs.
int32_t EntryCount(EntrySource source);

// The catalogue list of a list kind: the Search List's (4) is the one LoadOption names.
CatalogueList CatalogueListOf(uint8_t listKind);
// The key of an entry in the list of a list kind (for 4: the key LoadOption names).
std::string ListKey(const PackageRecord& record, uint8_t listKind);

// First, Next or Previous (ListFirst, ListNext, ListPrevious) on the current list, wrapping
// at both ends. An empty list gives r = 0 and key "EMPTY". ListKind 4 always means the Search
// List: there is no index behind it, so the walks use the list whether it is switched on or
// not (the list browser may show it while it is off).
void ListStep(uint8_t direction, int32_t& r, std::string& key);
// The current list to the entry with this key and record number (or as near as found).
void PositionList(std::string_view key, int32_t r);
// The current list to the first entry whose key is not below the prefix (circularly).
void PositionPrefix(std::string_view prefix, int32_t& r, std::string& key);
// The current list onto entry r, by its key there: after an entry is added or altered. (After
// a removal the caller positions by the removed entry's key, read before it went, and the
// list stands on the entry that followed it.)
void FollowEntry(int32_t r);

// The catalogue opened for the program: OpenDatabase with the Tag List, and each list's walk
// on its first entry.
void OpenCatalogue(int32_t& currentRecord);
// CloseDatabase (the Tag List saved) and the Search List cleared.
void CloseCatalogue();

}  // namespace disklore
