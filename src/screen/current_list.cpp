/*
 * Sends each list operation of the screens either to the Search List or to one of three catalogue
 * walks, depending on CurrentList.ListKind. CatalogueListOf turns a kind into a catalogue list and
 * WalkOf finds its walk. OpenCatalogue starts the walks once the database is open.
 */
#include "screen/current_list.h"

#include <array>

#include "data/search_list.h"
#include "data/tag_list.h"

namespace disklore {

CurrentListState CurrentList;

void ResetCurrentList() { CurrentList = {}; }

namespace {

static_assert(uint8_t(CatalogueList::PackageNames) == ListPackageNames &&
              uint8_t(CatalogueList::FileNames) == ListFileNames &&
              uint8_t(CatalogueList::LabelNames) == ListLabelNames);

// The enum value less one is the index, so the initialisers of Walks must stay in list-kind order.
ListWalk& WalkOf(CatalogueList list) { return CurrentList.Walks[std::size_t(uint8_t(list) - 1)]; }

}  // namespace

int32_t EntryCount(EntrySource source) {
  return source == EntrySource::SearchList ? int32_t(Slist.SearchListCount) : EntryCount();
}

CatalogueList CatalogueListOf(uint8_t listKind) {
  // Replaced before the switch, so LoadOption is judged like a plain kind; a value other than the
  // package or label kind ends up as File Names.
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
  if (CurrentList.ListKind != ListSearchList)
    return ListStep(WalkOf(CatalogueListOf(CurrentList.ListKind)), direction, r, key);
  // An empty Search List is answered here, without calling SearchListStep.
  if (Slist.SearchListCount <= 0) {
    r = 0;
    key = "EMPTY";
    return;
  }
  SearchListStep(direction, r, key);
}

void PositionList(std::string_view key, int32_t r) {
  if (CurrentList.ListKind == ListSearchList) return SearchListPosition(key, r);
  PositionList(WalkOf(CatalogueListOf(CurrentList.ListKind)), key, r);
}

void PositionPrefix(std::string_view prefix, int32_t& r, std::string& key) {
  if (CurrentList.ListKind == ListSearchList) return SearchListFind(prefix, r, key);
  PositionPrefix(WalkOf(CatalogueListOf(CurrentList.ListKind)), prefix, r, key);
}

void FollowEntry(int32_t r) {
  // The entry is read afresh, so the key reflects the stored record under the current list kind.
  PositionList(ListKey(ReadEntryRecord(r, true), CurrentList.ListKind), r);
}

void OpenCatalogue(int32_t& currentRecord) {
  OpenDatabase(currentRecord, TagListCompanion());
  // Passed in place of currentRecord, so starting the walks cannot change the value OpenDatabase
  // left there.
  int32_t scratch = 0;
  for (ListWalk& walk : CurrentList.Walks) StartWalk(walk, scratch);
}

void CloseCatalogue() {
  CloseDatabase();
  ClearSearchList();
}

}  // namespace disklore
