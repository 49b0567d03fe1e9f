// The three text buffers of the program (NotePad, Description, Hardware): fixed-capacity
// buffers of blank-padded lines, their set-up at start-up and the plain text files that keep
// them between runs (DISKLORE.NPD, DISKLORE.M01, DISKLORE.M02 in the home directory).
//
// Line invariant: every line is exactly LineLength characters, padded with blanks; a blank line
// is LineLength blanks. Columns beyond Width are carried along and saved but not shown.
//
// Text file format: lines 1..LastUsedLine, each as stored (trailing blanks included) + CR LF,
// then a line holding the single character 1Ah + CR LF. Reading stops at the end of the file,
// at a 1Ah character, or after Capacity - 1 lines; a line longer than 255 characters is cut
// at 255 before it is fitted to LineLength.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace disklore {

constexpr int LineLength = 76;                  // characters per stored line
constexpr int LineBytes = LineLength + 1;       // heap bytes booked per line (length byte + text)
constexpr std::size_t MaxFileLineLength = 255;  // longer file lines are cut here
constexpr int EditorFrameColour = 17;           // palette entry of every buffer's frame

// The lines of a buffer and how far they were written: every line from Used() on is LineLength
// blanks. Each non-const way to reach a line moves the mark past it before the caller can write
// to it, so the mark is an upper bound of the lines that may hold text, whoever writes them;
// clearing the buffer and finding its last line then look at those lines only.
class BufferLines {
 public:
  using iterator = std::vector<std::string>::iterator;
  using const_iterator = std::vector<std::string>::const_iterator;

  BufferLines() = default;
  BufferLines(std::vector<std::string> lines) : lines_(std::move(lines)), used_(lines_.size()) {}

  std::size_t size() const { return lines_.size(); }
  bool empty() const { return lines_.empty(); }
  std::size_t Used() const { return used_; }

  const std::string& operator[](std::size_t i) const { return lines_[i]; }
  std::string& operator[](std::size_t i) {
    if (i >= used_) used_ = i + 1;
    return lines_[i];
  }
  const std::string& at(std::size_t i) const { return lines_.at(i); }
  std::string& at(std::size_t i) {
    std::string& line = lines_.at(i);
    if (i >= used_) used_ = i + 1;
    return line;
  }
  const std::string& back() const { return lines_.back(); }
  const std::string& front() const { return lines_.front(); }

  const_iterator begin() const { return lines_.begin(); }
  const_iterator end() const { return lines_.end(); }
  const_iterator cbegin() const { return lines_.cbegin(); }
  const_iterator cend() const { return lines_.cend(); }
  // Writable iterators may reach any line: every line counts as written.
  iterator begin() {
    used_ = lines_.size();
    return lines_.begin();
  }
  iterator end() {
    used_ = lines_.size();
    return lines_.end();
  }

  // n copies of line.
  void assign(std::size_t n, const std::string& line);
  void clear() {
    lines_.clear();
    used_ = 0;
  }
  void push_back(std::string line);
  void pop_back();
  // line goes in before position at; the lines from there on move down.
  void insert(const_iterator at, std::string line);
  // The line at position at goes; the lines after it move up.
  void erase(const_iterator at);
  // The written lines made blank again, each keeping its room.
  void BlankUsed();

  operator const std::vector<std::string>&() const { return lines_; }
  bool operator==(const BufferLines& other) const { return lines_ == other.lines_; }
  bool operator==(const std::vector<std::string>& other) const { return lines_ == other; }

 private:
  std::vector<std::string> lines_;
  std::size_t used_ = 0;  // lines_[used_..] are LineLength blanks
};

struct EditorBuffer {
  uint8_t CursorCol = 1;  // 1..Width
  uint8_t CursorRow = 1;  // 1..Rows, within the text area
  uint8_t Top = 0;        // lines scrolled above the text area; current line = Top + CursorRow
  uint8_t Left = 0;       // screen column of the text area's first column
  uint8_t Upper = 0;      // screen row of the text area's first row
  uint8_t Width = 0;      // columns shown and edited (at most 76)
  uint8_t Rows = 0;       // rows of the text area
  uint8_t FrameColour = EditorFrameColour;
  uint8_t Capacity = 0;    // lines in the buffer (at most 255)
  uint8_t MarkedLine = 0;  // 0 = none
  bool InsertMode = true;  // false = Overwrite
  std::string Title;       // at most 20 characters; " Note Pad " marks the NotePad
  std::string FileName;    // HomeDir + the buffer's file name, at most 79 characters
  BufferLines Lines;       // Capacity lines of LineLength characters; Lines[0] is line 1

  bool operator==(const EditorBuffer&) const = default;
};

// The three buffers of the program, filled in by InitEditors; one per process. The NotePad's
// text is the user's between runs, Description and Hardware hold the texts of the entry the
// screens work on. ResetEditors puts them back as they are before start-up (no lines).
struct EditorBuffersState {
  EditorBuffer NotePad;
  EditorBuffer Description;
  EditorBuffer Hardware;

  bool operator==(const EditorBuffersState&) const = default;
};
extern EditorBuffersState Editors;

void ResetEditors();

// Fills in the three buffers, books and blanks their lines (the NotePad's only when
// EditorEnabled) and loads the NotePad file. Too little memory: FatalMemoryError.
void InitEditors();
// Every line blank; cursor to column 1, row 1, top 0. Mark and mode stay.
void ClearBuffer(EditorBuffer& buffer);
// Highest line number whose line is not all blanks; 0 when the buffer is empty.
int LastUsedLine(const EditorBuffer& buffer);
// Text padded with blanks and cut to LineLength: what every store of a line goes through.
std::string FitLine(const std::string& text);
// Reads the buffer's file into lines 1, 2, ... A file that cannot be opened is created empty
// and the buffer is left as it was. Returns the result of the open (0 when it was read).
uint16_t LoadBufferFile(EditorBuffer& buffer);
// Writes lines 1..LastUsedLine and the 1Ah line, atomically: 0, or the error number when the
// file cannot be written (then the old file is left as it was).
uint16_t SaveBufferFile(const EditorBuffer& buffer);
// At quit and save-and-continue: the NotePad file when EditorEnabled. 0, or the error number
// of a write that failed (the old file is then left as it was).
uint16_t SaveEditors();

}  // namespace disklore
