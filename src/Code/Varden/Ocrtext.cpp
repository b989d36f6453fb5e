// ocrtext: the text reader's set-up (its data files).
#include "Code/Varden/Ocrtext.h"

#include <cstdio>

#include "Code/Varden/Getfpath.h"
#include "Code/Varden/Spell.h"

const char* ocrtext_init(const char* language) {
  FILE* f = getfpath_fopen(getfpath_textlearned(), "rb");
  if (f == nullptr) return "Xreaddat";
  std::fclose(f);
  return spell_init(language);
}

void ocrtext_tidyup() {}
