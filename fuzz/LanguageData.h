// The spelling cost's two language files: one from the fuzzer, the other
// the shipped English one, read as the engine reads them at start-up, then
// a few readings costed against what was loaded.
#ifndef TALLOWMERE_FUZZ_LANGUAGEDATA_H
#define TALLOWMERE_FUZZ_LANGUAGEDATA_H

#include <cstdint>
#include <string>

#include "Code/Varden/Spell.h"
#include "FuzzSupport.h"

namespace fuzz {

inline void LoadLanguage(bool fuzzLangdata, const uint8_t* data, size_t size) {
  Quiet();
  const std::string shipped = TM_SOURCE_DIR "/resources/Varden/Langs/English/";
  const std::string given = WriteScratch(fuzzLangdata ? "langdata.txt" : "sylngram.bin", data, size);
  const std::string langdata = fuzzLangdata ? given : shipped + "langdata.txt";
  const std::string sylngram = fuzzLangdata ? shipped + "sylngram.bin" : given;
  if (!spell_loadlanguage(langdata.c_str(), sylngram.c_str())) {
    for (const char* text : {"Allegro", "dolce", "C#m7", "cresc.", "Ky-", "1.", "\xe9t\xe9"}) {
      spell_cost(text, SPELL_LYRICS);
      spell_cost(text, SPELL_STAVETEXT);
      spell_cost(text, SPELL_CHORDS);
    }
  }
  spell_tidyup();
}

}  // namespace fuzz

#endif
