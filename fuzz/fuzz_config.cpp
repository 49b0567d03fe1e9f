// DISKLORE.CFG from arbitrary bytes: loaded as at start-up (a short file raises the file
// error, caught here), and the record read back from its own image is the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/fixed_text.h"
#include "data/config_file.h"
#include "data/fatal_errors.h"
#include "fuzz_home.h"
#include "store/package_store.h"

using namespace disklore;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::UseFuzzHome();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string image(reinterpret_cast<const char*>(data), size);
  fuzzing::WriteHomeFile("DISKLORE.CFG", image);
  StoreError error;
  if (!RunGuarded(error, [] { LoadConfiguration(); })) {
    fuzzing::ExpectClearReport(error);
    if (size >= ConfigRecordSize) std::abort();  // a whole record must load
    return 0;
  }
  // What the settings and the entry form take from it.
  ConfigRecord r = Config;
  for (CatalogueList list :
       {CatalogueList::PackageNames, CatalogueList::FileNames, CatalogueList::LabelNames})
    (void)ListKey(r.NewEntry, list);
  if (r.PrinterCode.size() > PrinterCodeLength) std::abort();

  r.PrinterCode = PadTo(r.PrinterCode, PrinterCodeLength);
  std::string again = EncodeConfigRecord(r);
  if (again.size() != ConfigRecordSize) std::abort();
  ConfigRecord back = DecodeConfigRecord(again);
  if (EncodeConfigRecord(back) != again) std::abort();
  return 0;
}
