#include "editor/edit_keys.h"

#include <algorithm>

#include "common/fixed_text.h"
#include "screen/screen_output.h"

namespace disklore {

namespace {

// The buffer as the commands see it: columns 1..w are edited, lines 1..n exist. Columns
// beyond the width are carried along untouched by every command that works inside a line.
struct Edit {
  EditorBuffer& b;
  int w, r, n;
  explicit Edit(EditorBuffer& buffer)
      : b(buffer), w(buffer.Width), r(buffer.Rows), n(static_cast<int>(buffer.Lines.size())) {}

  int L() const { return b.Top + b.CursorRow; }
  int c() const { return b.CursorCol; }
  void SetCol(int col) { b.CursorCol = static_cast<uint8_t>(col); }
  std::string& Line(int number) { return b.Lines[static_cast<std::size_t>(number - 1)]; }
  bool Blank(int number, int col) { return Line(number)[static_cast<std::size_t>(col - 1)] == ' '; }
  bool LineBlank(int number) { return Line(number).find_first_not_of(' ') == std::string::npos; }

  // Last non-blank column within 1..w of a line, 0 when there is none.
  int LastFilled(int number) {
    const std::string& s = Line(number);
    for (int col = w; col >= 1; --col)
      if (s[static_cast<std::size_t>(col - 1)] != ' ') return col;
    return 0;
  }

  // A blank line goes in at `at`, the lines from there on move down. Refused when the last
  // line holds text, which would drop off the end.
  bool CanInsertLine() { return LineBlank(n); }
  void InsertBlankLine(int at) {
    b.Lines.pop_back();
    b.Lines.insert(b.Lines.cbegin() + (at - 1), std::string(LineLength, ' '));
  }
  void DeleteLine(int at) {
    b.Lines.erase(b.Lines.cbegin() + (at - 1));
    b.Lines.push_back(std::string(LineLength, ' '));
  }

  // Removes the character in column col of the current line; the columns up to w move left
  // and column w becomes blank.
  void DeleteChar(int col) {
    std::string& s = Line(L());
    s.erase(static_cast<std::size_t>(col - 1), 1);
    s.insert(static_cast<std::size_t>(w - 1), 1, ' ');
  }

  bool Refuse() {
    Beep(RefusedKeyBeepMs);
    return false;
  }

  bool Up() {
    if (b.CursorRow > 1)
      --b.CursorRow;
    else if (b.Top > 0)
      --b.Top;
    return true;
  }
  bool Down() {
    if (b.CursorRow < r)
      ++b.CursorRow;
    else if (b.Top + r < n)
      ++b.Top;
    return true;
  }

  // The line advance of the Right arrow: to column 1 of a new blank line below, where the
  // word that ran into the last column of the line above is carried.
  bool Right() {
    if (c() < w) {
      SetCol(c() + 1);
      return true;
    }
    if (b.CursorRow >= r && b.Top >= n - r) return true;  // the last line: nowhere to go
    if (!CanInsertLine()) return Refuse();
    if (b.CursorRow < r)
      ++b.CursorRow;
    else
      ++b.Top;
    SetCol(1);
    InsertBlankLine(L());
    return WordWrap();
  }

  bool WordWrap() {
    const int line = L();
    if (line < 2) return true;
    std::string& above = Line(line - 1);
    if (above[static_cast<std::size_t>(w - 1)] == ' ') return true;
    int k = 0;
    for (int col = w; col >= 1; --col)
      if (above[static_cast<std::size_t>(col - 1)] == ' ') {
        k = col;
        break;
      }
    // One word fills the whole line: it stays where it is, and the beep says it was not
    // carried.
    if (k == 0) return Refuse();
    std::string word = above.substr(static_cast<std::size_t>(k), static_cast<std::size_t>(w - k));
    above.replace(static_cast<std::size_t>(k), static_cast<std::size_t>(w - k),
                  static_cast<std::size_t>(w - k), ' ');
    Line(line) = FitLine(word);
    SetCol(std::min(LastFilled(line) + 1, w));
    return true;
  }

  bool Type(char ch) {
    std::string& s = Line(L());
    if (b.InsertMode) {
      // The character in the last column would be pushed out of the line.
      if (s[static_cast<std::size_t>(w - 1)] != ' ') return Refuse();
      s.erase(static_cast<std::size_t>(w - 1), 1);
      s.insert(static_cast<std::size_t>(c() - 1), 1, ch);
    } else {
      s[static_cast<std::size_t>(c() - 1)] = ch;
    }
    return Right();
  }

  bool Left() {
    if (c() > 1) {
      SetCol(c() - 1);
    } else if (b.CursorRow > 1) {
      --b.CursorRow;
      SetCol(w);
    } else if (b.Top > 0) {
      --b.Top;
      SetCol(w);
    }
    return true;
  }

  bool Backspace() {
    if (c() > 1) {
      DeleteChar(c() - 1);
      SetCol(c() - 1);
      return true;
    }
    Up();
    int last = LastFilled(L());
    SetCol(last <= 1 ? 1 : std::min(last + 1, w));
    return true;
  }

  // Enter: the rest of the line from the cursor on goes whole to a new line below (columns
  // beyond the width too), so nothing after the cursor is cut off.
  bool Enter() {
    const int line = L();
    if (line >= n || !CanInsertLine()) return Refuse();
    std::string& s = Line(line);
    std::string rest = s.substr(static_cast<std::size_t>(c() - 1));
    s = FitLine(s.substr(0, static_cast<std::size_t>(c() - 1)));
    Down();
    InsertBlankLine(L());
    Line(L()) = FitLine(rest);
    SetCol(1);
    return true;
  }

  bool Join() {
    const int line = L();
    if (line >= n) return true;
    std::string a = TrimRight(Line(line));
    std::string bText = TrimRight(Line(line + 1));
    std::string j = a + (!bText.empty() && bText[0] == ' ' ? "" : " ") + bText;
    if (static_cast<int>(j.size()) <= w) {
      Line(line) = FitLine(j);
      Line(line + 1) = FitLine("");
      return true;
    }
    int k = w;
    for (int col = w; col >= 1; --col)
      if (j[static_cast<std::size_t>(col - 1)] == ' ') {
        k = col;
        break;
      }
    std::string rest = TrimLeft(j.substr(static_cast<std::size_t>(k)));
    // The second line cannot take the rest: joining would lose it, so nothing is joined.
    if (static_cast<int>(rest.size()) > w) return Refuse();
    Line(line) = FitLine(j.substr(0, static_cast<std::size_t>(k)));
    Line(line + 1) = FitLine(rest);
    return true;
  }

  bool CopyMarked() {
    const int line = L();
    if (b.MarkedLine == 0 || b.MarkedLine == line || b.MarkedLine > n) return true;
    // The text is taken before a line goes in, which may move it down.
    std::string text = Line(b.MarkedLine);
    if (b.InsertMode) {
      if (!CanInsertLine()) return Refuse();
      InsertBlankLine(line);
    }
    Line(line) = text;
    b.MarkedLine = static_cast<uint8_t>(line);
    return true;
  }

  bool MoveMarked() {
    if (b.MarkedLine == 0 || b.MarkedLine == L() || b.MarkedLine > n) return true;
    std::string text = Line(b.MarkedLine);
    DeleteLine(b.MarkedLine);
    SetCol(1);
    const int line = L();
    if (b.InsertMode) InsertBlankLine(line);  // the deletion has left the last line blank
    Line(line) = text;
    b.MarkedLine = static_cast<uint8_t>(line);
    return true;
  }

  bool DeleteWordRight() {
    const int col = c();
    int count = 0;
    while (col + count < w && Blank(L(), col + count)) ++count;
    while (col + count < w && !Blank(L(), col + count)) ++count;
    ++count;
    for (int i = 0; i < count; ++i) DeleteChar(col);
    return true;
  }

  bool WordRight() {
    int col = c();
    while (!Blank(L(), col) && col < w) ++col;
    while (Blank(L(), col) && col < w) ++col;
    SetCol(col);
    return true;
  }

  bool WordLeft() {
    int col = c();
    while (col > 1 && !Blank(L(), col)) --col;
    while (col > 1 && Blank(L(), col)) --col;
    while (col > 1 && !Blank(L(), col - 1)) --col;
    SetCol(col);
    return true;
  }
};

}  // namespace

int CurrentLine(const EditorBuffer& buffer) { return buffer.Top + buffer.CursorRow; }

int TabStop(int column, int width) {
  int stop = column;
  if (column <= 4)
    stop = 5;
  else if (column <= 44)
    stop = (column / 5 + 1) * 5;
  else if (column <= 50)
    stop = width;
  return std::min(stop, width);
}

void ClampCursor(EditorBuffer& b) {
  int n = static_cast<int>(b.Lines.size());
  b.CursorCol = static_cast<uint8_t>(std::clamp<int>(b.CursorCol, 1, std::max<int>(b.Width, 1)));
  b.CursorRow = static_cast<uint8_t>(std::clamp<int>(b.CursorRow, 1, std::max<int>(b.Rows, 1)));
  int maxTop = std::max(n - b.Rows, 0);
  if (b.Top > maxTop) b.Top = static_cast<uint8_t>(maxTop);
}

bool EditorKey(EditorBuffer& buffer, KeyCode key, bool typed) {
  if (buffer.Lines.empty() || buffer.Width == 0 || buffer.Rows == 0) return true;
  Edit e(buffer);
  if (typed || (key >= FirstTypedKey && key <= LastTypedKey)) return e.Type(static_cast<char>(key));
  if (key > LastTypedKey && key < 127) return e.Refuse();  // typed, but not taken
  switch (key) {
    case KeyRight:
      return e.Right();
    case KeyLeft:
      return e.Left();
    case KeyUp:
      return e.Up();
    case KeyDown:
      return e.Down();
    case KeyPgUp:
      buffer.Top = static_cast<uint8_t>(buffer.Top > e.r ? buffer.Top - e.r : 0);
      return true;
    case KeyPgDn:
      buffer.Top = static_cast<uint8_t>(buffer.Top + 2 * e.r < e.n ? buffer.Top + e.r
                                                                   : std::max(e.n - e.r, 0));
      return true;
    case KeyHome:
      e.SetCol(1);
      return true;
    case KeyEnd: {
      int last = e.LastFilled(e.L());
      e.SetCol(last == 0 ? e.w : std::min(last + 1, e.w));
      return true;
    }
    case KeyTab:
      e.SetCol(TabStop(e.c(), e.w));
      return true;
    case KeyBackspace:
      return e.Backspace();
    case KeyDel:
      if (buffer.InsertMode)
        e.DeleteChar(e.c());
      else
        e.Line(e.L())[static_cast<std::size_t>(e.c() - 1)] = ' ';
      return true;
    case KeyIns:
      buffer.InsertMode = !buffer.InsertMode;
      return true;
    case KeyEnter:
      return e.Enter();
    case KeyCtrlN:
      if (!e.CanInsertLine()) return e.Refuse();
      e.InsertBlankLine(e.L());
      return true;
    case KeyCtrlY:
      e.DeleteLine(e.L());
      e.SetCol(1);
      return true;
    case KeyCtrlJ:
      return e.Join();
    case KeyCtrlL:
      buffer.MarkedLine = static_cast<uint8_t>(buffer.MarkedLine == e.L() ? 0 : e.L());
      return true;
    case KeyCtrlC:
      return e.CopyMarked();
    case KeyCtrlV:
      return e.MoveMarked();
    case KeyCtrlT:
      return e.DeleteWordRight();
    case KeyCtrlRight:
      return e.WordRight();
    case KeyCtrlLeft:
      return e.WordLeft();
    default:
      return true;
  }
}

}  // namespace disklore
