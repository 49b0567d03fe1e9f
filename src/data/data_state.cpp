/*
 * Calls six resets in turn; those of Config and the editor buffers assign a fresh default record.
 */
#include "data/data_state.h"

#include "data/config_file.h"
#include "data/editor_buffers.h"
#include "data/fatal_errors.h"
#include "data/run_state.h"
#include "data/search_list.h"
#include "data/tag_list.h"

namespace disklore {

void ResetDataState() {
  ResetRun();
  ResetConfig();
  ResetEditors();
  ResetSearchList();
  ResetTagList();
  ResetFatalHooks();
}

}  // namespace disklore
