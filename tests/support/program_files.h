// Shared by the tests that run the built programs: where they are, a shell-quoted argument,
// and a whole host file read back.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace disklore::testing_support {

// The built program `name` (the test's environment may point at another build).
inline std::string ProgramPath(const std::string& name) {
  const char* dir = std::getenv("DISKLORE_TEST_BIN");
  return std::string(dir ? dir : DISKLORE_BINARY_DIR) + "/" + name;
}

// One argument for sh, in single quotes.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The bytes of a host file; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace disklore::testing_support
