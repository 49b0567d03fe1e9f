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
  // The same rule as every export: the old file stays until the new one is whole.
  DosOutput out;
  IoStatus = DosBeginOutput(out, HomeFile("SLIST.DTA"), false);
  if (IoStatus == DosOk) {
    std::size_t written = 0;
    IoStatus = DosWrite(out.File, text.data(), text.size(), written);
    if (IoStatus == DosOk && written != text.size()) IoStatus = DosDiskFull;
    uint16_t ended =
        DosEndOutput(out, IoStatus == DosOk ? DosOutputEnd::Completed : DosOutputEnd::Failed);
    if (IoStatus == DosOk) IoStatus = ended;
  }
  CloseWait(3);
  if (IoStatus != 0) ShowMessage(MsgWriteError);
}

}  // namespace disklore
