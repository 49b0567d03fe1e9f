// Archives for tests: made by the system's archivers (zip, jlha, arj, arc, 7zz, gcab, tar)
// from a few files with chosen stamps, each tool's own listing of them, and small writers of
// our own for the ZOO and ARC/PAK layouts where no archiver is at hand.
#pragma once
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fat_tools.h"

namespace disklore::testing {

using testing_support::ReadWholeFile;

// One file put into an archive: its path below the source directory, bytes and local stamp.
struct SourceFile {
  std::string path;
  std::string bytes;
  int year, month, day, hour, minute, second;
};

inline const std::vector<SourceFile>& SampleFiles() {
  static const std::vector<SourceFile> files = {
      {"READ.ME", "hello, diskette\n", 1994, 3, 14, 10, 20, 30},
      {"sub/data.bin", std::string(3000, '\x5a'), 2001, 12, 31, 23, 59, 58},
      {"a long name.text", "long name\n", 1989, 7, 4, 8, 0, 0},
  };
  return files;
}

// Writes the files under dir with their stamps (local time).
inline void WriteSourceFiles(const std::filesystem::path& dir,
                             const std::vector<SourceFile>& files) {
  for (const SourceFile& f : files) {
    std::filesystem::path p = dir / f.path;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << f.bytes;
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    tm.tm_isdst = -1;
    struct timeval times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
    utimes(p.c_str(), times);
  }
}

// What a tool lists of one member: its path's last part, "YYYY-MM-DD HH:MM:SS" (or to the
// minute where the tool shows no seconds) and its size.
struct ToolMember {
  std::string name;
  std::string stamp;
  long long size = 0;
};

inline std::string LastPart(const std::string& path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

inline std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// The archive formats the tests make, the tool that makes each and how it lists.
struct Archiver {
  const char* kind;       // as the listing names it
  const char* extension;  // of the archive file
  const char* tool;       // the program that must be there
  const char* create;     // shell command run in the source directory: %A is the archive
  bool longNames;         // whether the tool keeps names that are not 8.3
};

inline const std::vector<Archiver>& Archivers() {
  static const std::vector<Archiver> archivers = {
      {"zip", "zip", "zip", "zip -q -X %A READ.ME sub/data.bin 'a long name.text'", true},
      {"lzh", "lzh", "jlha", "jlha a %A READ.ME sub/data.bin 'a long name.text'", true},
      {"arj", "arj", "arj", "arj a -y %A READ.ME sub/data.bin", false},
      {"arc", "arc", "arc", "arc a %A READ.ME sub/data.bin", false},
      {"7z", "7z", "7zz", "7zz a -bd %A READ.ME sub/data.bin 'a long name.text'", true},
      {"cab", "cab", "gcab", "gcab -c %A READ.ME sub/data.bin 'a long name.text'", true},
      {"tar", "tar", "tar", "tar cf %A READ.ME sub 'a long name.text'", true},
  };
  return archivers;
}

// Runs the archiver's command that makes an archive, in dir; false when it failed (its output in
// `log`).
inline bool MakeArchive(const Archiver& archiver, const std::filesystem::path& dir,
                        const std::string& archive, std::string& log) {
  std::string command = archiver.create;
  command.replace(command.find("%A"), 2, Quote(archive));
  return Shell("cd " + Quote(dir.string()) + " && " + command, &log) == 0;
}

// The tool's own listing of an archive made by it.
inline std::vector<ToolMember> ToolListing(const Archiver& archiver, const std::string& archive) {
  std::vector<ToolMember> out;
  std::string text, kind = archiver.kind;
  std::smatch m;
  if (kind == "zip") {
    Shell("zipinfo -T " + Quote(archive), &text);
    std::regex line(
        R"(^\S+\s+\S+\s+\S+\s+(\d+)\s+\S+\s+\S+\s+(\d{4})(\d\d)(\d\d)\.(\d\d)(\d\d)(\d\d)\s+(.*)$)");
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
      if (!std::regex_match(l, m, line) || l.back() == '/') continue;
      out.push_back({LastPart(m[8]),
                     m[2].str() + "-" + m[3].str() + "-" + m[4].str() + " " + m[5].str() + ":" +
                         m[6].str() + ":" + m[7].str(),
                     std::stoll(m[1])});
    }
  } else if (kind == "arj") {
    Shell("arj l " + Quote(archive), &text);
    std::regex line(R"(^(\S+)\s+(\d+)\s+\d+\s+[\d.]+\s+(\d\d)-(\d\d)-(\d\d) (\d\d:\d\d:\d\d).*$)");
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
      if (!std::regex_match(l, m, line)) continue;
      int yy = std::stoi(m[3]);
      out.push_back({LastPart(m[1]),
                     std::to_string(yy >= 80 ? 1900 + yy : 2000 + yy) + "-" + m[4].str() + "-" +
                         m[5].str() + " " + m[6].str(),
                     std::stoll(m[2])});
    }
  } else if (kind == "arc") {
    Shell("arc v " + Quote(archive), &text);
    std::regex line(
        R"(^(\S+)\s+(\d+)\s+\S+\s+\d+%\s+\d+\s+(\d\d) (\w{3}) (\d\d)\s+(\d\d):(\d\d)([ap]).*$)");
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
      if (!std::regex_match(l, m, line)) continue;
      int yy = std::stoi(m[5]), hour = std::stoi(m[6]) % 12 + (m[8] == "p" ? 12 : 0);
      int month = static_cast<int>(months.find(m[4].str()) / 3) + 1;
      out.push_back({m[1],
                     std::to_string(yy >= 80 ? 1900 + yy : 2000 + yy) + "-" + TwoDigits(month) +
                         "-" + m[3].str() + " " + TwoDigits(hour) + ":" + m[7].str(),
                     std::stoll(m[2])});
    }
  } else {
    // 7-Zip's technical listing: blocks of "Key = value" lines, one per member.
    Shell("7zz l -slt " + Quote(archive), &text);
    std::istringstream in(text.substr(text.find("----------")));
    ToolMember cur;
    bool folder = false, any = false;
    auto flush = [&] {
      if (any && !folder) out.push_back(cur);
      cur = {};
      folder = any = false;
    };
    for (std::string l; std::getline(in, l);) {
      if (l.rfind("Path = ", 0) == 0) {
        flush();
        cur.name = LastPart(l.substr(7));
        any = true;
      } else if (l.rfind("Size = ", 0) == 0) {
        cur.size = std::stoll(l.substr(7));
      } else if (l.rfind("Modified = ", 0) == 0) {
        cur.stamp = l.substr(11, 19);
      } else if (l == "Folder = +" || l.rfind("Attributes = D", 0) == 0) {
        folder = true;
      }
    }
    flush();
  }
  return out;
}

inline void PutLe16(std::string& s, std::size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
inline void PutLe32(std::string& s, std::size_t at, uint32_t v) {
  PutLe16(s, at, v & 0xFFFF);
  PutLe16(s, at + 2, v >> 16);
}

inline uint32_t DosStampOf(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<uint32_t>((year - 1980) << 9 | month << 5 | day) << 16 |
         static_cast<uint32_t>(hour << 11 | minute << 5 | second / 2);
}

// A member for the writers below.
struct WrittenMember {
  std::string name;      // the 8.3 name field
  std::string longName;  // ZOO type-2 entries only; empty: none
  uint32_t stamp = 0;
  std::string bytes;     // stored as they are
  uint8_t method = 2;    // ARC: 1 stored with the old header, 2 stored, 10/11 PAK's own
  bool deleted = false;  // ZOO
};

// An ARC/PAK archive of stored members, closed by the end marker.
inline std::string WriteArc(const std::vector<WrittenMember>& members) {
  std::string s;
  for (const WrittenMember& m : members) {
    std::string h(m.method == 1 ? 25 : 29, '\0');
    h[0] = 0x1A;
    h[1] = static_cast<char>(m.method);
    h.replace(2, std::min<std::size_t>(m.name.size(), 12), m.name.substr(0, 12));
    PutLe32(h, 15, static_cast<uint32_t>(m.bytes.size()));
    PutLe16(h, 19, m.stamp >> 16);
    PutLe16(h, 21, m.stamp & 0xFFFF);
    if (m.method != 1) PutLe32(h, 25, static_cast<uint32_t>(m.bytes.size()));
    s += h + m.bytes;
  }
  return s + std::string("\x1A\0", 2);
}

// A ZOO archive: the text and tag, then a chain of directory entries (type 2 when a long
// name is given), each followed by its bytes, closed by an empty entry.
inline std::string WriteZoo(const std::vector<WrittenMember>& members) {
  std::string s = "ZOO 2.10 Archive.\x1A";
  s.resize(34, '\0');
  PutLe32(s, 20, 0xFDC4A7DCu);
  PutLe32(s, 24, 34);
  PutLe32(s, 28, static_cast<uint32_t>(-34));
  s[32] = 2;
  auto entry = [](const WrittenMember* m) {
    std::string e(m && !m->longName.empty() ? 58 + m->longName.size() + 2 : 56, '\0');
    PutLe32(e, 0, 0xFDC4A7DCu);
    e[4] = static_cast<char>(m && !m->longName.empty() ? 2 : 1);
    if (m) {
      PutLe16(e, 14, m->stamp >> 16);
      PutLe16(e, 16, m->stamp & 0xFFFF);
      PutLe32(e, 20, static_cast<uint32_t>(m->bytes.size()));
      PutLe32(e, 24, static_cast<uint32_t>(m->bytes.size()));
      e[30] = m->deleted ? 1 : 0;
      e.replace(38, std::min<std::size_t>(m->name.size(), 12), m->name.substr(0, 12));
      if (!m->longName.empty()) {
        PutLe16(e, 51, static_cast<uint32_t>(2 + m->longName.size() + 2));
        e[56] = static_cast<char>(m->longName.size());
        e.replace(58, m->longName.size(), m->longName);
      }
    }
    return e;
  };
  for (const WrittenMember& m : members) {
    std::string e = entry(&m);
    uint32_t here = static_cast<uint32_t>(s.size());
    PutLe32(e, 10, here + static_cast<uint32_t>(e.size()));
    PutLe32(e, 6, here + static_cast<uint32_t>(e.size() + m.bytes.size()));
    s += e + m.bytes;
  }
  return s + entry(nullptr);  // next = 0: the end
}

inline uint32_t TestCrc32(const std::string& s) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char ch : s) {
    c ^= ch;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

// A RAR (version 4 layout) archive of stored members: the marker, the archive header, one
// file header per member (its CRC the low half of the header's CRC-32; flag 04h: encrypted)
// followed by its bytes, and the end block.
inline std::string WriteRar(const std::vector<WrittenMember>& members, bool encrypted = false) {
  auto block = [](std::string body) {  // body from the type byte on
    std::string h(2, '\0');
    PutLe16(h, 0, TestCrc32(body) & 0xFFFF);
    return h + body;
  };
  std::string s("Rar!\x1a\x07\x00", 7);
  std::string main(11, '\0');
  main[0] = 0x73;
  PutLe16(main, 3, 13);
  s += block(main);
  for (const WrittenMember& m : members) {
    std::string h(30 + m.name.size(), '\0');
    h[0] = 0x74;
    PutLe16(h, 1, 0x8000 | (encrypted ? 0x04 : 0));
    PutLe16(h, 3, static_cast<uint32_t>(h.size() + 2));
    PutLe32(h, 5, static_cast<uint32_t>(m.bytes.size()));
    PutLe32(h, 9, static_cast<uint32_t>(m.bytes.size()));
    h[13] = 0;  // MS-DOS
    PutLe32(h, 14, TestCrc32(m.bytes));
    PutLe32(h, 18, m.stamp);
    h[22] = 20;
    h[23] = 0x30;  // stored
    PutLe16(h, 24, static_cast<uint32_t>(m.name.size()));
    PutLe32(h, 26, 0x20);
    h.replace(30, m.name.size(), m.name);
    s += block(h) + m.bytes;
  }
  std::string end(5, '\0');
  end[0] = 0x7B;
  PutLe16(end, 1, 0x4000);
  PutLe16(end, 3, 7);
  return s + block(end);
}

// A DOS program's header and body of `size` bytes, with the image size in its MZ header.
inline std::string DosProgram(std::size_t size) {
  std::string s(size, '\x90');
  s[0] = 'M';
  s[1] = 'Z';
  PutLe16(s, 2, static_cast<uint32_t>(size % 512));
  PutLe16(s, 4, static_cast<uint32_t>((size + 511) / 512));
  return s;
}

}  // namespace disklore::testing
