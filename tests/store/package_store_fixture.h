// Fixture of the catalogue tests: a new, empty catalogue home made by the catalogue
// creation of disklore-init in a fresh temporary directory that is drive C:, the editor
// buffers and the Search List set up as at start-up, and helpers to build entries.
#pragma once
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "btree_test_helpers.h"
#include "data/config_file.h"
#include "data/editor_buffers.h"
#include "data/search_list.h"
#include "data/tag_list.h"
#include "screen/dialogs.h"
#include "screen/field_entry.h"
#include "store/catalogue_init.h"
#include "store/package_store.h"

namespace disklore::testing {

class CatalogueTest : public StoreTest {
 public:
  void SetUp() override {
    StoreTest::SetUp();
    std::string message;
    ASSERT_TRUE(CreateEmptyCatalogue(dir_, message)) << message;
    Program.HomeDir = "C:\\";
    Program.DebugMode = false;
    Program.EditorEnabled = true;
    Config.BeeperTone = 880;
    InitEditors();
    AllocateSearchList();
    ClearSearchList();
  }

  void Open() {
    OpenDatabase(Catalogue().CurrentRecord, TagListCompanion());
    ASSERT_EQ(IoStatus, 0);
  }

  // The tests' own walk over the catalogue's lists (file names unless a test says otherwise).
  ListWalk Walk{CatalogueList::FileNames, {}};

  // An entry as the entry form hands it in: every field at full width, blanks as middle
  // dots.
  static PackageRecord FormEntry(const std::string& name, const std::string& file,
                                 const std::string& label, std::vector<std::string> categories = {},
                                 int32_t stamp = 0, const std::string& location = "") {
    PackageRecord r;
    r.PackageName = FieldText(name, int(PackageNameWidth));
    r.FileName = FieldText(file, int(FileNameWidth));
    r.LabelName = FieldText(label, int(LabelNameWidth));
    r.Location = FieldText(location, int(LocationWidth));
    categories.resize(CategoryCount);
    for (std::size_t i = 0; i < CategoryCount; ++i)
      r.Categories[i] = FieldText(categories[i], int(CategoryWidth));
    r.Stamp = stamp;
    return r;
  }

  static void SetText(EditorBuffer& buffer, const std::vector<std::string>& lines) {
    ClearBuffer(buffer);
    for (std::size_t i = 0; i < lines.size() && i < buffer.Lines.size(); ++i)
      buffer.Lines[i] = FitLine(lines[i]);
  }
  // Lines 1..LastUsedLine without their trailing blanks.
  static std::vector<std::string> TextOf(const EditorBuffer& buffer) {
    std::vector<std::string> out;
    for (int k = 1; k <= LastUsedLine(buffer); ++k) out.push_back(TrimRight(buffer.Lines[k - 1]));
    return out;
  }

  // Adds an entry with the given texts (empty by default); returns its record number.
  int32_t Add(PackageRecord record, const std::vector<std::string>& description = {},
              const std::vector<std::string>& hardware = {}) {
    SetText(Editors.Description, description);
    SetText(Editors.Hardware, hardware);
    return AddEntry(record, Editors.Description, Editors.Hardware);
  }
  int32_t Add(const std::string& name, const std::string& file, const std::string& label,
              std::vector<std::string> categories = {}) {
    return Add(FormEntry(name, file, label, std::move(categories)));
  }

  // Every (key, reference) of an index in order, markers included.
  static std::vector<std::pair<std::string, int32_t>> Keys(IndexFile& index) {
    std::vector<std::pair<std::string, int32_t>> out;
    IndexCursor at;
    int32_t ref = 0;
    std::string key;
    for (;;) {
      StepForward(index, at, ref, key);
      if (!Catalogue().AccessOk) break;
      out.emplace_back(key, ref);
    }
    return out;
  }
  // The record numbers a list walk meets: First, then Next (or Previous) n - 1 times.
  std::vector<int32_t> WalkList(int n, uint8_t direction = ListNext) {
    std::vector<int32_t> out;
    int32_t r = 0;
    std::string key;
    ListStep(Walk, ListFirst, r, key);
    out.push_back(r);
    for (int i = 1; i < n; ++i) {
      ListStep(Walk, direction, r, key);
      out.push_back(r);
    }
    return out;
  }
};

}  // namespace disklore::testing
