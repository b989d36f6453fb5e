// The language file of the spelling cost ("langdata.txt").
#include "LanguageData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::LoadLanguage(true, data, size);
  return 0;
}
