// DISKLORE.NPD from arbitrary bytes: loaded into the NotePad as at start-up, every line keeps
// the buffer's shape, and what is saved loads back as the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/editor_buffers.h"
#include "data/fatal_errors.h"
#include "fuzz_home.h"

using namespace disklore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::UseFuzzHome();
  Program.EditorEnabled = true;
  InitEditors();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::WriteHomeFile("DISKLORE.NPD", std::string(reinterpret_cast<const char*>(data), size));
  ClearBuffer(Editors.NotePad);
  if (!RunGuarded([] { LoadBufferFile(Editors.NotePad); })) std::abort();
  for (const std::string& line : Editors.NotePad.Lines)
    if (line.size() != std::size_t(LineLength)) std::abort();
  // The last line is kept free for the editor to insert into.
  if (LastUsedLine(Editors.NotePad) >= Editors.NotePad.Capacity) std::abort();

  const std::vector<std::string> loaded = Editors.NotePad.Lines;
  if (SaveBufferFile(Editors.NotePad) != 0) std::abort();
  ClearBuffer(Editors.NotePad);
  LoadBufferFile(Editors.NotePad);
  if (Editors.NotePad.Lines != loaded) std::abort();
  return 0;
}
