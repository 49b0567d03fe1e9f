#include "screen/current_list.h"

#include <array>

#include "data/search_list.h"
#include "data/tag_list.h"

namespace disklore {

uint8_t ListKind = ListFileNames;

namespace {

static_assert(uint8_t(CatalogueList::PackageNames) == ListPackageNames &&
              uint8_t(CatalogueList::FileNames) == ListFileNames &&
              uint8_t(CatalogueList::LabelNames) == ListLabelNames);

// The screens' walks, one a catalogue list, by list kind 1..3.
std::array<ListWalk, 3> Walks = {ListWalk{CatalogueList::PackageNames, {}},
                                 ListWalk{CatalogueList::FileNames, {}},
                                 ListWalk{CatalogueList::LabelNames, {}}};

ListWalk& WalkOf(CatalogueList list) { return Walks[std::size_t(uint8_t(list) - 1)]; }

}  // namespace

int32_t EntryCount(EntrySource source) {
  return source == EntrySource::SearchList ? int32_t(Slist.SearchListCount) : EntryCount();
}

CatalogueList CatalogueListOf(uint8_t listKind) {
  if (listKind == ListSearchList) listKind = Slist.LoadOption;
  switch (listKind) {
    case ListPackageNames:
      return CatalogueList::PackageNames;
    case ListLabelNames:
      return CatalogueList::LabelNames;
    default:
      return CatalogueList::FileNames;
  }
}

std::string ListKey(const PackageRecord& record, uint8_t listKind) {
  return ListKey(record, CatalogueListOf(listKind));
}

void ListStep(uint8_t direction, int32_t& r, std::string& key) {
  if (ListKind != ListSearchList)
    return ListStep(WalkOf(CatalogueListOf(ListKind)), direction, r, key);
  if (Slist.SearchListCount <= 0) {
    r = 0;
    key = "EMPTY";
    return;
  }
  SearchListStep(direction, r, key);
}

void PositionList(std::string_view key, int32_t r) {
  if (ListKind == ListSearchList) return SearchListPosition(key, r);
  PositionList(WalkOf(CatalogueListOf(ListKind)), key, r);
}

void PositionPrefix(std::string_view prefix, int32_t& r, std::string& key) {
  if (ListKind == ListSearchList) return SearchListFind(prefix, r, key);
  PositionPrefix(WalkOf(CatalogueListOf(ListKind)), prefix, r, key);
}

void FollowEntry(int32_t r) { PositionList(ListKey(ReadEntryRecord(r, true), ListKind), r); }

void OpenCatalogue(int32_t& currentRecord) {
  OpenDatabase(currentRecord, TagListCompanion());
  int32_t scratch = 0;
  for (ListWalk& walk : Walks) StartWalk(walk, scratch);
}

void CloseCatalogue() {
  CloseDatabase();
  ClearSearchList();
}

}  // namespace disklore
