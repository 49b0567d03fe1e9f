// The numbered one-line messages and the "Error" box that shows them.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace disklore {

constexpr int MessageCount = 33;
// The message numbers.
enum Msg : uint8_t {
  MsgSearchListEmpty = 1,
  MsgDatabaseEmpty = 2,
  MsgSearchListFull = 3,
  MsgTagListFull = 4,
  MsgTagListEmpty = 5,
  MsgCategoryListEmpty = 6,
  MsgEditorFull = 7,
  MsgPackageNameBlank = 8,
  MsgFileNameBlank = 9,
  MsgNotePadOff = 10,
  MsgCannotOpenDataFiles = 11,
  MsgPathNotFound = 12,
  MsgDriveNotReady = 13,
  MsgNoFiles = 14,
  MsgInvalidBookName = 15,
  MsgMouseNotActive = 16,
  MsgNoSpaceForNewBook = 17,
  MsgNoMemoryForHelp = 18,
  MsgNoMemoryForTips = 19,
  MsgNoMemoryForQuickGuide = 20,
  MsgProtectedDelete = 21,
  MsgProtectedAlter = 22,
  MsgTargetIsHomePath = 23,
  MsgInvalidPathName = 24,
  MsgNoDiskSpace = 25,
  MsgWriteError = 26,
  MsgNewAlterOff = 27,
  MsgNoHelpFile = 28,
  MsgNoTipsInBook = 29,
  MsgNoQuickGuideFile = 30,
  MsgNoSpaceForPrograms = 31,
  MsgLabelBlank = 32,
  MsgDuplicateLabel = 33,
};

// MessageTable[n] is message n (1..33); index 0 is empty. A constant.
extern const std::array<std::string_view, MessageCount + 1> MessageTable;

// The "Error" box with message `number`; waits for a key or a click.
void ShowMessage(uint8_t number);
// "Search List is empty" while the Search List governs, else "Disk-Lore! database is empty".
void ShowEmptyMessage();

}  // namespace disklore
