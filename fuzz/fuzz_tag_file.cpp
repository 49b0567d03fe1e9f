// DISKLORE.TAG from arbitrary bytes: loaded as at start-up, the list keeps its shape (20
// entries, names of at most 50 characters), and what is saved loads back as the same list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/fatal_errors.h"
#include "data/tag_list.h"
#include "fuzz_home.h"

using namespace disklore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::UseFuzzHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::WriteHomeFile("DISKLORE.TAG", std::string(reinterpret_cast<const char*>(data), size));
  TagList = {};
  if (!RunGuarded([] { LoadTagList(); })) std::abort();  // a Tag file never ends the program
  if (TagCount() > TagListSize) std::abort();
  for (int i = 1; i <= TagListSize; ++i)
    if (TagList[std::size_t(i)].Name.size() > TagNameWidth) std::abort();
  (void)TagListEmpty();

  auto loaded = TagList;
  if (SaveTagList() != 0) std::abort();
  TagList = {};
  LoadTagList();
  for (int i = 1; i <= TagListSize; ++i) {
    if (TagList[std::size_t(i)].RecordNumber != loaded[std::size_t(i)].RecordNumber ||
        TagList[std::size_t(i)].Name != loaded[std::size_t(i)].Name)
      std::abort();
  }
  return 0;
}
