// An instrument-name or group-name file, walked as the instrument dialogs,
// the stave labels and the abbreviations walk it.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "document/InstrumentFiles.h"
#include "document/InstrumentAbbr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  // A buffer of exactly the file's size, as loading makes it.
  std::vector<char> table(data, data + size);
  const char* t = table.data();
  const long n = static_cast<long>(size);
  for (int k = 0; k < 9; ++k) {
    if (const char* g = InstrumentGroupName(t, n, k)) InstrumentTextToUnicode(g);
    for (const char* name : InstrumentGroupEntries(t, n, k)) InstrumentTextToUnicode(name);
  }
  InstrumentEntry entry;
  for (long pos = 0, steps = 0; steps < 100000 && InstrumentEntryAt(t, n, pos, &entry); ++steps) {
    InstrumentTextToUnicode(entry.name);
    if (entry.abbr) InstrumentTextToUnicode(entry.abbr);
    if (entry.next <= pos) break;
    pos = entry.next;
  }
  // As the default instrument-name table, for the abbreviations.
  char* const kept = instrtext;
  const long keptSize = instrtextSize;
  instrtext = table.data();
  instrtextSize = n;
  for (const char16_t* name : {u"Violin 1", u"Piano", u"Alto Saxophone", u"B"}) instAbbr(name);
  instrtext = kept;
  instrtextSize = keptSize;
  return 0;
}
