// DOS names on a host directory: which host names are valid 8.3 names, the ~N aliases given to
// the others, and DOS wildcard matching on 8.3 names.
//
// An alias depends on its host name alone, as far as 8.3 allows: the first two characters of
// the basis, four hex digits of a hash of the whole host name, "~1" and the basis's extension
// ("Long File Name.document" -> "LO436D~1.DOC"). Only when two names of one directory come to
// the same alias (the same start, hash and extension; or a real 8.3 name equal to it) does the
// later one in byte order of the host names take ~2, ~3, ... So adding, removing or renaming
// other files leaves an alias as it was, unless the new name collides with it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace disklore {

// Upper case for ASCII letters only: DOS names are compared this way; other bytes stay.
std::string DosUpper(std::string_view s);

// True when the host name can be shown as itself: 1-8 name characters, at most one period
// followed by 1-3 extension characters, only characters DOS allows (letters of either case,
// digits, ! # $ % & ' ( ) - @ ^ _ ` { } ~).
bool IsValidShortName(std::string_view hostName);

// The alias basis of a host name: upper case, leading periods and blanks dropped, characters
// DOS does not allow (and bytes beyond ASCII) turned into "_", the extension from the last
// period. base is at most 8 characters, ext at most 3.
void ShortNameBasis(std::string_view hostName, std::string& base, std::string& ext);

// base and ext joined with "~N": "LONGNA~1.TXT"; base gives up characters to keep eight.
std::string AliasName(const std::string& base, const std::string& ext, int n);

// The four hex digits of the whole host name's hash that an alias carries.
std::string HostNameHash(std::string_view hostName);

// The N-th alias of a host name: "LO436D~1.DOC" for N = 1.
std::string HostNameAlias(std::string_view hostName, int n);

// True for a byte DOS accepts in a directory entry's name or label (blank padding aside):
// no control bytes, none of " * + , . / : ; < = > ? [ \ ] |.
bool DosEntryByteAllowed(unsigned char c);

// A volume label as shown: the label itself when it is 1-11 bytes DOS accepts (blanks inside
// kept), else its alias by the rule above ("" stays "").
std::string ShownLabel(std::string_view label);

struct NameMapping {
  std::string hostName;
  std::string dosName;  // upper case 8.3
};

// Gives every host name of one directory its DOS name: what every reader that shows foreign
// names as 8.3 names uses (host directories, long names of other media). Valid 8.3 names keep
// their upper-case selves (when two differ only in case, the first in byte order keeps it);
// every other name gets HostNameAlias with the smallest N not taken, in byte order of the
// host names. The result is in byte order of the host names.
std::vector<NameMapping> MapDirectoryNames(std::vector<std::string> hostNames);

// DOS wildcard match of an 8.3 name ("README.TXT", ".", "..") against a pattern: name and
// extension are matched separately, "*" fills the rest of its part with "?", "?" matches one
// character or the end of the part, a pattern without a period matches names without an
// extension only. Case does not matter.
bool MatchDosPattern(std::string_view pattern, std::string_view name);
// The same match in two halves, for one pattern against many names: each side's 11-character
// blank-padded form ("*" already filled with "?"), then the comparison of the two forms.
std::string DosPatternForm(std::string_view patternOrName);
bool MatchDosPatternForms(std::string_view patternForm, std::string_view nameForm);

}  // namespace disklore
