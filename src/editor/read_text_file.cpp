// Ctrl-R of the editor: a text file appended to the buffer, one blank line after its text.
#include <algorithm>
#include <array>

#include "common/fixed_text.h"
#include "editor/text_editor.h"
#include "finder/file_finder.h"
#include "platform/dos.h"
#include "screen/dialogs.h"
#include "screen/field_entry.h"
#include "screen/key_reader.h"
#include "screen/message_table.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/window_stack.h"

namespace disklore {

ReadFileDialogState ReadFileDialog;

void ResetReadFileDialog() { ReadFileDialog = ReadFileDialogState{}; }

namespace {

constexpr uint8_t NameWidth = 50;
constexpr char EndOfText = '\x1A';
constexpr std::size_t ReadChunk = 4096;

// The "[ OK ]" label in the dialog's bottom border (absolute).
constexpr int OkRow = 9, OkFirstCol = 57, OkLastCol = 62;

bool ClickedOk() {
  return Mouse.MousePresent && Pane.FieldEndKey == KeyClick && Mouse.MouseRow == OkRow &&
         Mouse.MouseCol >= OkFirstCol && Mouse.MouseCol <= OkLastCol;
}

// When the entry asks for the File Finder ("*.*", "*.EXT", optionally after a drive), lets
// the user pick the file there; the entry then becomes the chosen path and name. The current
// directory is the same afterwards. Returns false when the entry is still a request (the
// user left the finder without a file).
bool OfferFileFinder(std::string& field) {
  FinderRequest request = ParseFinderRequest(FieldValue(field, false));
  if (!request.IsRequest) return true;
  uint8_t drive = DosGetCurrentDrive();
  std::string dir;
  DosGetCurrentDir(0, dir);
  std::string path;
  bool chosen = false;
  if (ChooseFinderDrive(request.Drive, path)) {
    std::string name = RunFileFinder(request.Filter, path);
    if (!name.empty()) {
      field = FieldText(CutTo(path + name, NameWidth), NameWidth);
      chosen = true;
    }
  }
  DosSetCurrentDrive(drive);
  DosChDir(dir);
  return chosen;
}

// The pane of a field being edited when the NotePad was opened over it by a hot key: the
// dialog's own pane replaces the global pane state, which is put back afterwards.
struct SavedPane {
  FieldPane pane = Pane;
  ~SavedPane() { Pane = pane; }
};

// The file-name dialog. True with the file open for reading and its name; false when the
// user cancelled.
bool AskForFile(DosFile& file, std::string& name) {
  SavedPane saved;
  PushScreen();
  OpenWindow({7, 5, 65, 9, 1, Palette[PalFieldWindow], "Enter File Name or *.*"});
  if (Mouse.MousePresent) PutTextAbs(OkFirstCol, OkRow, Palette[PalFieldWindow], "[ OK ]");
  ShowHelp("Press <CR> to accept, ESC to quit");
  BeginPane(1, Palette[PalField]);
  PutText(4, 2, Palette[PalField], " ");
  std::string field = FieldText(ReadFileDialog.LastName, NameWidth);
  bool opened = false;
  for (;;) {
    uint8_t result = EditField(field, 5, 2, NameWidth, 1, PickNone);
    if (ClickedOk()) result = FieldAccepted;
    // Esc leaves the dialog as it is; only an accepted request opens the finder.
    if (result != FieldAccepted) break;
    if (!OfferFileFinder(field)) continue;
    name = UpperCase(TrimLeft(FieldValue(field, false)));
    if (!name.empty() && DosOpen(file, name, DosAccess::Read) == DosOk) {
      opened = true;
      break;
    }
    ShowMessage(MsgInvalidPathName);
  }
  ReadFileDialog.LastName = FieldValue(field, false);
  PopScreen();
  return opened;
}

// Splits the file into lines as it is read, a chunk at a time, so a large file costs only
// what the buffer can take.
class LineReader {
 public:
  explicit LineReader(DosFile& file) : file_(file) {}
  // The next line without its line end (cut at 255 characters); false at the end of the text.
  bool Next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
      if (pos_ == data_.size() && !Fill()) return any;
      char ch = data_[pos_];
      if (ch == EndOfText) {
        ended_ = true;
        return any;
      }
      ++pos_;
      any = true;
      if (ch == '\n') return true;
      if (line.size() < MaxFileLineLength) line += ch;
    }
  }
  // Whether text is left after the last line read.
  bool More() {
    if (pos_ == data_.size() && !Fill()) return false;
    return data_[pos_] != EndOfText;
  }

 private:
  bool Fill() {
    if (ended_) return false;
    data_.resize(ReadChunk);
    std::size_t got = 0;
    if (DosRead(file_, data_.data(), ReadChunk, got) != DosOk) got = 0;
    data_.resize(got);
    pos_ = 0;
    if (got == 0) ended_ = true;
    return got > 0;
  }
  DosFile& file_;
  std::string data_;
  std::size_t pos_ = 0;
  bool ended_ = false;
};

std::string WithoutControlCharacters(const std::string& text) {
  std::string out;
  for (char ch : text)
    if (static_cast<uint8_t>(ch) >= 32) out += ch;
  return out;
}

}  // namespace

void ReadTextFile(EditorBuffer& buffer) {
  DosFile file;
  std::string name;
  if (!AskForFile(file, name)) return;
  ShowWait("Reading file: " + name);
  const int capacity = static_cast<int>(buffer.Lines.size());
  int next = LastUsedLine(buffer) + 2;  // one blank line between the old text and the new
  if (next >= capacity) {
    ShowMessage(MsgEditorFull);
  } else {
    LineReader reader(file);
    std::string line;
    while (reader.Next(line)) {
      std::string text = CutTo(WithoutControlCharacters(line), buffer.Width);
      buffer.Lines[static_cast<std::size_t>(next - 1)] = FitLine(text);
      ++next;
      // The last line stays free for the editor; text that does not fit is not read.
      if (next >= capacity) {
        if (reader.More()) ShowMessage(MsgEditorFull);
        break;
      }
    }
  }
  DosClose(file);
  CloseWait(3);
}

}  // namespace disklore
