#include "data/editor_buffers.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/fixed_text.h"
#include "data/fatal_errors.h"
#include "data/run_state.h"
#include "platform/dos.h"
#include "platform/memory_budget.h"
#include "platform/video.h"

namespace disklore {

EditorBuffersState Editors;

void ResetEditors() { Editors = EditorBuffersState{}; }

namespace {

constexpr char EndOfText = '\x1A';
constexpr std::size_t MaxTitleLength = 20;
constexpr std::size_t MaxFileNameLength = 79;

constexpr auto BlankChars = [] {
  std::array<char, LineLength> blanks{};
  blanks.fill(' ');
  return blanks;
}();
constexpr std::string_view BlankLine{BlankChars.data(), BlankChars.size()};

void SetUp(EditorBuffer& b, const char* title, const char* fileName, int left, int upper, int width,
           int rows, int capacity) {
  b.CursorCol = 1;
  b.CursorRow = 1;
  b.Top = 0;
  b.Left = static_cast<uint8_t>(left);
  b.Upper = static_cast<uint8_t>(upper);
  b.Width = static_cast<uint8_t>(width);
  b.Rows = static_cast<uint8_t>(rows);
  b.FrameColour = EditorFrameColour;
  b.Capacity = static_cast<uint8_t>(capacity);
  b.MarkedLine = 0;
  b.InsertMode = true;
  b.Title = CutTo(title, MaxTitleLength);
  b.FileName = CutTo(HomeFile(fileName), MaxFileNameLength);
  b.Lines.clear();
}

// Books the buffer's lines against the heap budget and blanks them; ends the program when
// the largest free block cannot hold them.
void ReserveLines(EditorBuffer& b) {
  int64_t bytes = int64_t(b.Capacity) * LineBytes;
  if (MaxAvail() < bytes || !MemAllocate(bytes)) FatalMemoryError();
  b.Lines.assign(b.Capacity, std::string(BlankLine));
  if (Program.DebugMode) ConsoleWrite("[" + std::to_string(MemAvail()) + "]  ");
}

bool IsBlankLine(const std::string& line) { return line == BlankLine; }

}  // namespace

void BufferLines::assign(std::size_t n, const std::string& line) {
  lines_.assign(n, line);
  used_ = IsBlankLine(line) ? 0 : n;
}

void BufferLines::push_back(std::string line) {
  if (!IsBlankLine(line)) used_ = lines_.size() + 1;
  lines_.push_back(std::move(line));
}

void BufferLines::pop_back() {
  lines_.pop_back();
  used_ = std::min(used_, lines_.size());
}

void BufferLines::insert(const_iterator at, std::string line) {
  const std::size_t i = std::size_t(at - lines_.cbegin());
  lines_.insert(at, std::move(line));
  // The written lines that moved down, and the new one unless it is blank.
  if (i < used_) used_ = std::min(used_ + 1, lines_.size());
  if (!IsBlankLine(lines_[i])) used_ = std::max(used_, i + 1);
}

void BufferLines::erase(const_iterator at) {
  const std::size_t i = std::size_t(at - lines_.cbegin());
  lines_.erase(at);
  if (i < used_) --used_;
}

void BufferLines::BlankUsed() {
  for (std::size_t i = 0; i < used_; ++i) lines_[i].assign(LineLength, ' ');
  used_ = 0;
}

std::string FitLine(const std::string& text) { return PadTo(text, LineLength); }

void InitEditors() {
  SetUp(Editors.NotePad, " Note Pad ", "DISKLORE.NPD", 3, 4, 76, 17, 255);
  SetUp(Editors.Description, " Description ", "DISKLORE.M01", 4, 7, 74, 14, 255);
  SetUp(Editors.Hardware, " Hardware ", "DISKLORE.M02", 31, 7, 47, 14, 50);

  if (Program.DebugMode) ConsoleWrite("Get memory ... ");
  ReserveLines(Editors.Description);
  ReserveLines(Editors.Hardware);
  if (Program.EditorEnabled) ReserveLines(Editors.NotePad);
  if (Program.DebugMode) {
    ConsoleWriteLn();
    ConsoleWriteLn("Load EdData ...");
    ConsoleWrite("Read Editor files ... ");
  }
  if (Program.EditorEnabled) {
    uint16_t result = LoadBufferFile(Editors.NotePad);
    if (Program.DebugMode) ConsoleWrite("*     " + std::to_string(result));
  }
  if (Program.DebugMode) ConsoleWriteLn();
}

void ClearBuffer(EditorBuffer& buffer) {
  // In place: every line keeps its room; the lines past the mark are blank already.
  buffer.Lines.BlankUsed();
  buffer.CursorCol = 1;
  buffer.CursorRow = 1;
  buffer.Top = 0;
}

int LastUsedLine(const EditorBuffer& buffer) {
  for (int n = static_cast<int>(buffer.Lines.Used()); n >= 1; --n)
    if (!IsBlankLine(buffer.Lines[n - 1])) return n;
  return 0;
}

uint16_t LoadBufferFile(EditorBuffer& buffer) {
  std::string data;
  uint16_t status = DosReadWholeFile(buffer.FileName, data);
  if (status != 0) {
    // Only a file that is really missing is made; an existing one that cannot be read is
    // left alone rather than truncated.
    if (DosFileExists(buffer.FileName) == DosFileNotFound) DosWriteFileAtomic(buffer.FileName, "");
    return status;
  }

  // Ctrl Z ends the text wherever it stands.
  if (std::size_t eot = data.find(EndOfText); eot != std::string::npos) data.resize(eot);

  // The last line is never filled from the file, so an editor can always insert one.
  std::size_t capacity = std::min<std::size_t>(buffer.Capacity, buffer.Lines.size());
  std::size_t limit = capacity > 0 ? capacity - 1 : 0;
  std::size_t pos = 0, count = 0;
  while (pos < data.size() && count < limit) {
    std::size_t end = data.find('\n', pos);
    std::size_t next = end == std::string::npos ? data.size() : end + 1;
    if (end == std::string::npos) end = data.size();
    std::size_t len = end - pos;
    if (len > 0 && end < data.size() && data[end - 1] == '\r') --len;  // CR LF line end
    // A long line keeps its first 255 characters; the rest of it is dropped, not wrapped.
    std::string line = data.substr(pos, std::min(len, MaxFileLineLength));
    buffer.Lines[count] = FitLine(line);
    ++count;
    pos = next;
  }
  return 0;
}

uint16_t SaveBufferFile(const EditorBuffer& buffer) {
  std::string data;
  int last = LastUsedLine(buffer);
  data.reserve(std::size_t(last) * (LineLength + 2) + 3);
  for (int n = 1; n <= last; ++n) {
    data += FitLine(buffer.Lines[n - 1]);
    data += "\r\n";
  }
  data += EndOfText;
  data += "\r\n";
  return DosWriteFileAtomic(buffer.FileName, data);
}

uint16_t SaveEditors() {
  if (Program.DebugMode) ConsoleWriteLn("Start Saving Editors...");
  return Program.EditorEnabled ? SaveBufferFile(Editors.NotePad) : uint16_t(0);
}

}  // namespace disklore
