// Shared by the test and benchmark programs: a catalogue home in a temporary directory, made
// as disklore-init makes one, and the catalogue layers opened on it in start-up order.
#pragma once
#include <stdlib.h>

#include <string>

#include "data/editor_buffers.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "data/tag_list.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "store/catalogue_init.h"
#include "store/package_store.h"
#include "store/record_file.h"

namespace disklore::testing_support {

// A new directory /tmp/disklore_<tag>_XXXXXX; empty when it could not be made.
inline std::string MakeTempDir(const std::string& tag) {
  std::string pattern = "/tmp/disklore_" + tag + "_XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

// Drive C: at dir, HomeDir "C:\", the default memory budget.
inline void UseCatalogueHome(const std::string& dir) {
  InitDosLayer(dir);
  Program.HomeDir = "C:\\";
  SetMemoryBudget(DefaultMemoryBudget);
}

// Record layer, editor buffers, Search List and database, as the start-up sets them up.
// IoStatus is 0 afterwards when the database opened.
inline void OpenCatalogueLayers() {
  InitRecordLayer();
  InitEditors();
  AllocateSearchList();
  ClearSearchList();
  OpenDatabase(Catalogue().CurrentRecord, TagListCompanion());
}

}  // namespace disklore::testing_support
