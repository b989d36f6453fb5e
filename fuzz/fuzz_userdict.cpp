// A word file merged into the user dictionary, then looked up.
#include <cstdint>

#include "Code/Varden/Userdict.h"
#include "FuzzSupport.h"

// Merges the input bytes as a word file and, when userdict_addfile returns zero, runs match and
// nearest lookups on fixed words and fetches the last word; userdict_tidyup runs on either path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Quiet();
  const std::string path = fuzz::WriteScratch("words.txt", data, size);
  if (!userdict_addfile(path.c_str())) {
    for (const char* word : {"dolce", "Dolce", "DOLCE", "12", "(dolce),", ""}) {
      for (int type = 0; type <= 4; ++type) userdict_match(word, type);
      userdict_nearest(word);
    }
    char word[32];
    userdict_getword(word, sizeof word, userdict_nofwords() - 1);
  }
  userdict_tidyup();
  return 0;
}
