/*
 * Writes the Search List text to a file under a wait box, which is closed before a failure is
 * reported; IoStatus keeps the result.
 */
#include "screen/search_export.h"

#include "data/run_state.h"
#include "data/search_list.h"
#include "platform/dos.h"
#include "screen/dialogs.h"
#include "screen/message_table.h"
#include "screen/screen_output.h"

namespace disklore {

void ExportSearchList() {
  std::string text = SearchListFileText();
  ShowWait("Writing Search List to SLIST.DTA ...");
  IoStatus = DosWriteFileAtomic(HomeFile("SLIST.DTA"), text);
  CloseWait(3);
  if (IoStatus != 0) ShowMessage(MsgWriteError);
}

}  // namespace disklore
