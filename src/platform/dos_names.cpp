/*
 * Turns host file names into DOS 8.3 names and compares names with DOS wildcard patterns.
 * MapDirectoryNames sorts a directory's names, lets valid short names claim their upper-case
 * selves, then builds aliases for the rest: ShortNameBasis cleans the name, AliasStem joins its
 * first two characters to a hash, and AliasName adds the number. Matching takes another path,
 * through FcbForm, which lays pattern and name out as 11 characters so that they compare position
 * by position. No state is kept between calls.
 */
#include "platform/dos_names.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace disklore {

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsDosNameChar(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '-':
    case '@':
    case '^':
    case '_':
    case '`':
    case '{':
    case '}':
    case '~':
      return true;
    default:
      return false;
  }
}

// One part of a basis: blanks and periods vanish, anything DOS would refuse becomes "_".
std::string CleanPart(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '.') continue;
    out += IsDosNameChar(c) ? AsciiUpper(c) : '_';
  }
  return out;
}

// The 11-character directory-entry form of a name or pattern: base padded to 8, extension
// to 3; in a pattern "*" turns the rest of its part into "?".
// One part of the form: its characters upper-cased up to `width`, "*" filling the rest with
// "?", blanks behind.
void FcbPart(std::string_view part, char* out, std::size_t width) {
  std::size_t k = 0;
  for (char c : part) {
    // Characters past the width are dropped, so LONGFILENAME and LONGFILE give the same eight.
    if (k == width) break;
    if (c == '*') {
      std::fill(out + k, out + width, '?');
      return;
    }
    out[k++] = AsciiUpper(c);
  }
  std::fill(out + k, out + width, ' ');
}

std::string FcbForm(std::string_view s) {
  std::string_view base = s, ext;
  // "." and ".." stay whole in the base part; split at the first period, "." would become an
  // all-blank form.
  if (s != "." && s != "..") {
    std::size_t dot = s.find('.');
    base = s.substr(0, dot);
    if (dot != std::string_view::npos) ext = s.substr(dot + 1);
  }
  std::string form(11, ' ');
  FcbPart(base, form.data(), 8);
  FcbPart(ext, form.data() + 8, 3);
  return form;
}

}  // namespace

std::string DosUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

bool IsValidShortName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext;
  if (dot != std::string_view::npos) {
    ext = name.substr(dot + 1);
    // A period must be followed by an extension, so "README." is refused and gets an alias.
    if (ext.empty() || ext.size() > 3 || ext.find('.') != std::string_view::npos) return false;
  }
  if (base.empty() || base.size() > 8) return false;
  for (char c : base)
    if (!IsDosNameChar(c)) return false;
  for (char c : ext)
    if (!IsDosNameChar(c)) return false;
  return true;
}

void ShortNameBasis(std::string_view hostName, std::string& base, std::string& ext) {
  std::size_t start = hostName.find_first_not_of(". ");
  std::string_view rest =
      start == std::string_view::npos ? std::string_view{} : hostName.substr(start);
  // "archive.tar.gz" splits at its last period: CleanPart drops the inner one, giving ARCHIVETAR,
  // which is cut to ARCHIVET below, and GZ. For ".profile" the leading period is already gone, so
  // the whole name becomes the base.
  std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos) {
    base = CleanPart(rest);
    ext.clear();
  } else {
    base = CleanPart(rest.substr(0, dot));
    ext = CleanPart(rest.substr(dot + 1));
  }
  // A name of nothing but periods and blanks would leave the alias without a stem.
  if (base.empty()) base = "_";
  if (base.size() > 8) base.resize(8);
  if (ext.size() > 3) ext.resize(3);
}

std::string AliasName(const std::string& base, const std::string& ext, int n) {
  std::string tail = "~" + std::to_string(n);
  // With "~1" six characters of the base stay, with "~10" five, so a stem such as LO436D then
  // loses its last hash digit.
  std::size_t keep = tail.size() >= 8 ? 0 : std::min<std::size_t>(base.size(), 8 - tail.size());
  std::string name = base.substr(0, keep) + tail;
  if (!ext.empty()) name += "." + ext;
  return name;
}

bool DosEntryByteAllowed(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return false;
  return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

std::string ShownLabel(std::string_view label) {
  bool fits = label.size() <= 11 && (label.empty() || label[0] != ' ');
  // Blanks are let through here because only a leading one rules the label out, and that was
  // tested above.
  for (char c : label)
    if (c != ' ' && !DosEntryByteAllowed(static_cast<unsigned char>(c))) fits = false;
  return fits ? std::string(label) : HostNameAlias(label, 1);
}

std::string HostNameHash(std::string_view hostName) {
  uint32_t h = 2166136261u;  // FNV-1a over the bytes, folded to 16 bits
  for (char c : hostName) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  uint32_t folded = (h >> 16) ^ (h & 0xFFFF);
  static const char digits[] = "0123456789ABCDEF";
  std::string hex(4, '0');
  // Digits are written from the right, lowest four bits first: 436Dh comes out as "436D", and
  // small values keep their leading zeros.
  for (int i = 3; i >= 0; --i, folded >>= 4) hex[static_cast<std::size_t>(i)] = digits[folded & 15];
  return hex;
}

namespace {
// The part of an alias before "~N": two characters of the basis and the hash.
std::string AliasStem(std::string_view hostName, std::string& ext) {
  std::string base;
  ShortNameBasis(hostName, base, ext);
  return base.substr(0, 2) + HostNameHash(hostName);
}
}  // namespace

std::string HostNameAlias(std::string_view hostName, int n) {
  std::string ext;
  std::string stem = AliasStem(hostName, ext);
  return AliasName(stem, ext, n);
}

std::vector<NameMapping> MapDirectoryNames(std::vector<std::string> hostNames) {
  // Sorting makes the outcome independent of the order in which the host lists its files. Repeated
  // names go too, or the second copy would be given an alias of its own.
  std::sort(hostNames.begin(), hostNames.end());
  hostNames.erase(std::unique(hostNames.begin(), hostNames.end()), hostNames.end());
  std::vector<NameMapping> result(hostNames.size());
  std::set<std::string> taken;
  std::vector<std::size_t> needAlias;
  for (std::size_t i = 0; i < hostNames.size(); ++i) {
    result[i].hostName = hostNames[i];
    // Valid names claim their places before an alias is made, so an alias cannot push a real short
    // name aside. With README.TXT and readme.txt, the first in byte order keeps the name and the
    // second joins needAlias.
    if (IsValidShortName(hostNames[i])) {
      std::string upper = DosUpper(hostNames[i]);
      if (taken.insert(upper).second) {
        result[i].dosName = upper;
        continue;
      }
    }
    needAlias.push_back(i);
  }
  // Each stem remembers the first N it has not tried yet: the numbers below it were all taken
  // and stay taken, so many names on one stem cost no more than a few.
  std::map<std::pair<std::string, std::string>, int> nextNumber;
  for (std::size_t i : needAlias) {
    std::string ext;
    std::string stem = AliasStem(hostNames[i], ext);
    // n refers to the number stored in the map, so the increments below carry over to the next
    // name with this stem and extension.
    int& n = nextNumber.try_emplace({stem, ext}, 1).first->second;
    for (;; ++n) {
      std::string candidate = AliasName(stem, ext, n);
      if (taken.insert(candidate).second) {
        result[i].dosName = candidate;
        ++n;
        break;
      }
    }
  }
  return result;
}

bool MatchDosPattern(std::string_view pattern, std::string_view name) {
  return MatchDosPatternForms(FcbForm(pattern), FcbForm(name));
}

std::string DosPatternForm(std::string_view patternOrName) { return FcbForm(patternOrName); }

// Both sides must be padded forms, since blanks stand for the end of a part. "A?.TXT" becomes "A?
// TXT" and matches "A       TXT", because "?" accepts the blank too. A "?" on the name side has no
// special meaning.
bool MatchDosPatternForms(std::string_view p, std::string_view n) {
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i] != '?' && (i >= n.size() || p[i] != n[i])) return false;
  return true;
}

}  // namespace disklore
