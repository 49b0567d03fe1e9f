#include "finder/file_finder.h"

#include <algorithm>
#include <vector>

#include "common/fixed_text.h"
#include "data/path_helpers.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "screen/dialogs.h"
#include "screen/key_reader.h"
#include "screen/message_table.h"
#include "screen/mouse.h"
#include "screen/palette.h"
#include "screen/screen_output.h"
#include "screen/scroll_list.h"
#include "screen/window_stack.h"

namespace disklore {

FinderState Finder;

void ResetFinder() { Finder = FinderState{}; }

namespace {

constexpr int PageLines = ScrollPageLines;
constexpr int NameWidth = 12;
constexpr int HoldPaceMs = 60;  // pace of the repeat while the button is held

// The "Insert diskette" note: laid out like the standard note, but it leaves the help line
// alone and takes a click as well as a key.
void InsertDisketteNote(char letter) {
  PushScreen();
  Beep(50);
  std::string text = "  Insert diskette into drive " + std::string(1, letter) + ":  ";
  int len = static_cast<int>(text.size());
  int h = len < 30 ? 16 : len / 2 + 1;
  OpenWindow(
      {static_cast<uint8_t>(40 - h), 8, static_cast<uint8_t>(40 + h), 10, 2, Palette[PalNote], ""});
  PutText(std::max(1, h - len / 2), 1, Palette[PalNote], text);
  while (!WaitAnyInput()) IdleWait();
  PopScreen();
}

// One key or mouse code straight from the keyboard and the mouse: no hot keys, and F10 stays
// F10 (it is no Esc here).
KeyCode ReadFinderKey() {
  for (;;) {
    if (!KeyboardBufferEmpty()) {
      uint8_t ch = ReadKey();
      if (ch != 0) return ch;
      if (!KeyPressed()) continue;
      return ExtendedKeyCode(ReadKey());
    }
    if (Mouse.MousePresent) {
      uint8_t code = MousePoll();
      if (code == MouseClickCode || code == MouseHeldCode) return code;
    }
    IdleWait();
  }
}

// Does the name pass the filter? Directories and names without a period always do.
bool PassesFilter(const std::string& name, const std::string& filter) {
  if (name == ".") return false;
  if (name == "..") return true;
  std::size_t dot = name.find('.');
  if (dot == std::string::npos) return true;
  if (filter.empty()) return true;
  return name.substr(dot + 1, 3) == filter;
}

// NAME.EXT -> NAME, blanks to 8 characters, a blank, EXT.
std::string ShownForm(const std::string& name) {
  std::size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  return PadTo(base, 8) + " " + name.substr(dot + 1);
}

// The list's shown form back to NAME.EXT.
std::string ChosenName(std::string entry) {
  if (entry.find(' ') != std::string::npos && entry.size() >= 9) entry[8] = '.';
  entry.erase(std::remove(entry.begin(), entry.end(), ' '), entry.end());
  return entry;
}

using FinderView = ScrollView;

void PageUp(FinderView& v) {
  if (v.count <= PageLines) {
    v.cursor = 1;
  } else if (v.top > 1) {
    v.top = std::max(1, v.top - PageLines);
  } else {
    v.cursor = 1;
  }
}

void PageDown(FinderView& v) {
  if (v.count <= PageLines) {
    v.cursor = std::max(1, v.count);
    return;
  }
  const int lastTop = v.count - (PageLines - 1);
  if (v.top < lastTop)
    v.top = std::min(lastTop, v.top + PageLines);
  else
    v.cursor = PageLines;
}

// The path as DOS reports the current directory, normalised; the old one when it cannot be read.
void CurrentPath(std::string& path) {
  std::string dir;
  if (DosGetCurrentDir(0, dir) == DosOk) {
    path = dir;
    NormalisePath(path);
  }
}

// Does a plain file of that name exist in path?
bool FileIsThere(const std::string& path, const std::string& name) {
  DosSearchRec rec;
  return DosFindFirst(path + name, AttrAnyFile & ~AttrDirectory & ~AttrVolumeId, rec) == DosOk &&
         (rec.attr & AttrDirectory) == 0;
}

}  // namespace

FinderRequest ParseFinderRequest(std::string_view text) {
  FinderRequest request;
  std::string s = UpperCase(TrimLeft(TrimRight(CutTo(text, 16))));
  if (s.empty()) return request;
  if (s.size() >= 2 && s[1] == ':') {
    request.Drive = DriveNumber(s);
    if (request.Drive == 0) return request;  // no letter before the colon: a plain name
    s.erase(0, 2);
    if (!s.empty() && s[0] == '\\') s.erase(0, 1);
  }
  s = CutTo(s, 5);
  if (s.rfind("*.", 0) != 0) return request;
  request.IsRequest = true;
  request.Filter = s == "*.*" ? std::string() : s.substr(2);
  return request;
}

bool ChooseFinderDrive(uint8_t drive, std::string& path) {
  if (drive == 1 || drive == 2) InsertDisketteNote(static_cast<char>('A' + drive - 1));
  std::string dir;
  // An unset drive is not ready; one whose directory cannot be listed is no use either.
  DosSearchRec probe;
  uint16_t status = DosGetCurrentDir(drive, dir);
  if (status == DosOk) status = DosChDir(dir);
  if (status == DosOk) {
    std::string pattern = dir;
    NormalisePath(pattern);
    uint16_t found = DosFindFirst(pattern + "*.*", AttrDirectory, probe);
    if (found != DosOk && found != DosNoMoreFiles && found != DosFileNotFound) status = found;
  }
  if (status != DosOk) {
    ShowMessage(drive == 1 || drive == 2 ? MsgDriveNotReady : MsgPathNotFound);
    return false;
  }
  path = dir;
  NormalisePath(path);
  return true;
}

void BuildFinderList(const std::string& path, const std::string& filter) {
  Finder.FinderList.fill(FinderSentinel);
  std::vector<std::string> files, directories;
  bool parent = false;
  int count = 0;
  DosSearchRec rec;
  // A directory that cannot be read (or has gone) simply shows nothing.
  for (uint16_t status = DosFindFirst(path + "*.*", AttrDirectory, rec);
       status == DosOk && count < FinderCapacity; status = DosFindNext(rec)) {
    if (!PassesFilter(rec.name, filter)) continue;
    ++count;
    if (rec.name == "..")
      parent = true;
    else if (rec.name.find('.') == std::string::npos)
      directories.push_back(rec.name);
    else
      files.push_back(ShownForm(rec.name));
  }
  std::sort(files.begin(), files.end());
  std::sort(directories.begin(), directories.end());
  int place = 1;
  if (parent) Finder.FinderList[place++] = "..";
  for (const auto& d : directories) Finder.FinderList[place++] = d;
  for (const auto& f : files) Finder.FinderList[place++] = f;
  Finder.FinderCount = static_cast<uint16_t>(place - 1);
}

std::string BrowseFinderList(const std::string& path, int x) {
  PushScreen();
  FinderView v;
  v.count = Finder.FinderCount;
  v.lines = v.count < PageLines + 1 ? v.count : PageLines;
  const int bottom = v.lines + 3;
  OpenWindow({static_cast<uint8_t>(x - 29), 2, static_cast<uint8_t>(x - 1), 4, 2,
              Palette[PalFinderFrame], "Path"});
  PutTextAbs(23, 3, Palette[PalFinderText], ShortenPath(path, 25));
  int items = v.count - (v.count > 0 && Finder.FinderList[1] == ".." ? 1 : 0);
  OpenWindow({static_cast<uint8_t>(x), 2, static_cast<uint8_t>(x + 15),
              static_cast<uint8_t>(bottom), 2, Palette[PalFinderFrame],
              std::to_string(items) + " items"});
  ShowHelp("Use arrows to move about, <CR> to select");

  std::string chosen;
  for (;;) {
    for (int i = 1; i <= v.lines; ++i) {
      PutText(2, i, Palette[i == v.cursor ? PalFinderCursor : PalFinderText],
              PadTo(Finder.FinderList[v.top + i - 1], NameWidth));
    }
    KeyCode key = static_cast<KeyCode>(UpperChar(static_cast<char>(ReadFinderKey())));
    if (key == MouseClickCode || key == MouseHeldCode) {
      if (key == MouseHeldCode) Delay(HoldPaceMs);
      const int col = Mouse.MouseCol, row = Mouse.MouseRow;
      if (col < x || col > x + 15 || row < 2 || row > bottom) {
        key = KeyEsc;
      } else if (row == 2) {
        key = KeyUp;
      } else if (row == bottom) {
        key = KeyDown;
      } else if (row - 2 == v.cursor) {
        key = KeyEnter;
      } else if (row - 2 <= v.lines) {
        v.cursor = row - 2;
        continue;
      } else {
        continue;
      }
    }
    if (key == KeyPgUp)
      PageUp(v);
    else if (key == KeyPgDn)
      PageDown(v);
    else
      ScrollByKey(v, key);
    if (key == KeyEnter) {
      // An empty list has no entry under the cursor: nothing is chosen.
      if (v.count > 0) chosen = ChosenName(Finder.FinderList[v.top + v.cursor - 1]);
      break;
    }
    if (key == KeyEsc) break;
  }
  PopScreen();
  return chosen;
}

std::string RunFileFinder(const std::string& filter, std::string& path) {
  for (;;) {
    BuildFinderList(path, filter);
    std::string chosen = BrowseFinderList(path);
    if (chosen.empty()) return chosen;
    if (chosen == "..") {
      // A directory that has gone has no parent to go to: the root of the drive then.
      if (DosChDir(path + "..") != DosOk) DosChDir(path.substr(0, 3));
      CurrentPath(path);
      continue;
    }
    if (DosChDir(path + chosen) == DosOk) {
      CurrentPath(path);
      continue;
    }
    // Not a directory: a file, unless the name has gone since the list was read; then the
    // list is read again.
    if (FileIsThere(path, chosen)) return chosen;
    ShowMessage(MsgPathNotFound);
    if (DosChDir(path) != DosOk) {
      // The directory itself has gone: back to the root of its drive.
      DosChDir(path.substr(0, 3));
      CurrentPath(path);
    }
  }
}

}  // namespace disklore
