// The syllable n-gram file of the spelling cost ("sylngram.bin").
#include "LanguageData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::LoadLanguage(false, data, size);
  return 0;
}
