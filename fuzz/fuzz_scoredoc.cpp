// Score documents and their backup form, as the document reader parses
// them, then each part's items walked as opening walks them.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "document/ItemStream.h"
#include "document/ScoreFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  for (bool backupForm : {false, true}) {
    DocContent doc;
    if (DecodeScoreDocument(data, size, backupForm, &doc) != DocError::kNone) continue;
    for (const DocSlot& slot : doc.slots) {
      const int32_t len = static_cast<int32_t>(slot.stream.size());
      int32_t starts[21];
      FindPageStarts(slot.stream.data(), len, doc.version, starts, 21);
      FindEndOfScore(slot.stream.data(), len, doc.version);
      for (int to = 3; to <= 5; ++to)
        ConvertStreamForVersion(slot.stream.data(), len, doc.version, to);
    }
  }
  return 0;
}
