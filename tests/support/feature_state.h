// Shared by the tests that drive the whole program (the shell's): the screen layer's start-up
// state (with the data layer's) and that of every feature above it, whatever a test before
// left, so a test binary passes whole as well as test by test.
#pragma once

#include "bulkload/bulk_state.h"
#include "editor/text_editor.h"
#include "entries/entry_form.h"
#include "finder/file_finder.h"
#include "lists/list_browser.h"
#include "output/output_state.h"
#include "screen/screen_state.h"
#include "search/record_search.h"

namespace disklore::testing_support {

inline void ResetFeatureState() {
  ResetScreenState();
  ResetBulkLoad();
  ResetOutput();
  ResetSearchCriteria();
  ResetEntryForm();
  ResetListBrowser();
  ResetFinder();
  ResetReadFileDialog();
}

}  // namespace disklore::testing_support
